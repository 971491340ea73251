#include "ui/statistics/guessingverdict.h"

#include "stats/binomialhelper.h"

// The upper tail is summed from its far end: 1 - P(X <= k - 1) cancels to 0
// for the scores that matter most (100 of 100 is about 8e-31, not 0).
double GuessingVerdict::pValue(int correct, int answered)
{
    double tail = 0.0;
    for (int k = answered; k >= correct && k >= 0; --k)
        tail += BinomialHelper::binomialProbability(answered, k, 0.5);
    return tail;
}

int GuessingVerdict::correctNeeded(int answered)
{
    int needed = -1;
    double tail = 0.0;
    for (int k = answered; k >= 0; --k) {
        tail += BinomialHelper::binomialProbability(answered, k, 0.5);
        if (tail >= significanceLevel)
            break;
        needed = k;
    }
    return needed;
}

QString GuessingVerdict::describe(int correct, int answered, int planned)
{
    if (answered <= 0)
        return QString();

    const double p = pValue(correct, answered);
    const int needed = correctNeeded(answered);
    // Judged on the score rather than on p so that the verdict and the
    // threshold shown next to it can never disagree through rounding.
    const bool significant = needed >= 0 && correct >= needed;

    QString text = QString("%1 of %2 correct").arg(correct).arg(answered);
    if (answered < planned)
        text += " (stopped early)";
    text += QString(": p = %1, ").arg(QString::number(p, 'g', 3));
    text += significant ? "unlikely to be guessing" : "consistent with guessing";
    if (needed >= 0)
        text += QString(" (p < 0.05 needs %1 of %2)").arg(needed).arg(answered);
    else
        text += QString(" (p < 0.05 is out of reach with %1 %2)")
                    .arg(answered)
                    .arg(answered == 1 ? "trial" : "trials");
    return text;
}
