#pragma once

#include <QString>

// Whether an ABX score tells a heard difference from guessing: the one-sided
// binomial p-value of scoring at least that well with p = 0.5 per trial.
class GuessingVerdict {
public:
    static constexpr double significanceLevel = 0.05;

    // P(X >= correct) for X ~ Bin(answered, 0.5).
    static double pValue(int correct, int answered);
    // The fewest correct answers out of answered whose p-value is below the
    // significance level; -1 when even a perfect score is not.
    static int correctNeeded(int answered);
    // One line for the statistics screen; empty when nothing was answered.
    // A session with fewer answers than planned is marked as stopped early.
    static QString describe(int correct, int answered, int planned);
};
