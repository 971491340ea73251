/*
 * Formats a staircase estimate into the statistics line, switching to the no-threshold wording
 * when the estimate has no reversals.
 */
#include "session/thresholdverdict.h"

QString ThresholdVerdict::describe(const ThresholdEstimate& estimate, double frequencyHz, FilterType filterType,
                                   int trialCount)
{
    // The 'g' format with 7 digits prints 8000 as "8000" and keeps 8000.5 whole.
    const QString where = QString("at %1 Hz, %2")
                              .arg(QString::number(frequencyHz, 'g', 7),
                                   filterType == FilterType::HighShelf ? "high shelf" : "low shelf");
    // Only exactly one trial takes the singular; zero reads "0 trials".
    const QString trials = trialCount == 1 ? "1 trial" : QString("%1 trials").arg(trialCount);
    if (!estimate.isValid())
        return QString("No threshold %1: the gain never turned in %2").arg(where, trials);
    // One reversal has no spread to show.
    const QString spread = estimate.reversalsUsed > 1
                               ? QString(" (± %1)").arg(QString::number(estimate.standardDeviation, 'f', 1))
                               : QString();
    return QString("Threshold %1 dB%2 %3, after %4")
        .arg(QString::number(estimate.threshold, 'f', 1), spread, where, trials);
}
