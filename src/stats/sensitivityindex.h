#pragma once

#include <optional>

// d′ and the response bias c of an ABX session from its answers, taking
// "X = B" as the "yes" answer: a hit is "X = B" when X is B, a false alarm
// "X = B" when X is A.
//
// A hit or false-alarm rate of 0 or 1 would make d′ infinite; such a rate is
// moved in by 1/(2N) (N the trials it counts), and the figure then bounds
// d′ instead of estimating it.
struct SensitivityIndex {
    // The task the listener did.
    enum class Model {
        // X is always the modified track: the listener picks which of A and B
        // is modified, a two-alternative forced choice.
        TwoAlternative,
        // X is A or B at random: the ABX independent-observation model.
        AbxIndependentObservation,
    };
    // What the corrected rates make of d′.
    enum class Bound { Exact, AtLeast, AtMost, Uncertain };

    struct Counts {
        int hits = 0;
        int xIsBTrials = 0;
        int falseAlarms = 0;
        int xIsATrials = 0;
    };

    double dPrime = 0.0;
    double bias = 0.0; // c = −(z(H) + z(F)) / 2; positive: leans to "X = A"
    Bound bound = Bound::Exact;

    // None without trials of either kind: the rates need both.
    static std::optional<SensitivityIndex> compute(Model model, const Counts& counts);
    // The d′ of the ABX independent-observation model whose unbiased
    // observer is right with probability pc, negative below chance.
    static double abxDPrimeFor(double proportionCorrect);
};
