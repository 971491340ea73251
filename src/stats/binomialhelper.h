#pragma once

// Binomial distribution arithmetic for the ABX charts (natural logarithms, double).
class BinomialHelper {
public:
    static double logFactorial(int n);
    static double logCombination(int n, int k);
    static int combination(int n, int k); // -1 when C(n, k) exceeds an int
    static double binomialProbability(int n, int k, double p);
    static double binomialCDF(int n, int k, double p);
    static int inverseBinomialCDF(double target, int n, double p);
};
