#pragma once

// A proportion of successes with its exact (Clopper–Pearson) confidence
// interval: the interval of every p for which k is not in either tail of
// Binomial(n, p) beyond (1 − confidence) / 2.
struct ProportionInterval {
    double proportion = 0.0;
    double lower = 0.0;
    double upper = 1.0;

    // Needs 0 <= k <= n and n > 0; otherwise the whole [0, 1] around 0.
    static ProportionInterval clopperPearson(int k, int n, double confidence = 0.95);
};
