#pragma once

#include "session/staircasetrial.h"

#include <QList>

// Maximum-likelihood fit of a logistic psychometric function to ABX answers:
// P(correct | g) = 0.5 + 0.5 / (1 + exp(-(g - m) / w)), guessing rate 0.5 and
// no lapses. Gives the gain at which the fitted function reaches the point a
// three-down, one-up staircase aims at, 0.5^(1/3) = 79.4 % correct.
//
// The fit is a grid search: the threshold in steps of 0.05 dB over the
// staircase's range [0.5, 20] dB (so the result never leaves it), the slope
// w from 0.5 to 8 dB in steps of 10 %. Slopes steeper than 0.5 dB are left
// out because a staircase whose finest step is 0.5 dB cannot resolve them,
// and allowing them lets a few lucky answers pull the threshold about.
class PsychometricFit {
public:
    static constexpr double targetProportion = 0.7937005259840998; // 0.5^(1/3)

    // The fitted 79.4 % point in dB; the lowest gain of the grid when there
    // are no trials.
    static double threshold(const QList<StaircaseTrial>& trials);
};
