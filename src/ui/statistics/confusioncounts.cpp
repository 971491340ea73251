/*
 * Counts trials by the right answer (outer key) and the given answer (inner key), for A and B
 * only.
 */
#include "ui/statistics/confusioncounts.h"

QMap<QString, QMap<QString, int>> ConfusionCounts::ofTrials(const QList<SessionTrial>& trials)
{
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    // All four cells start at 0, so both rows and both columns exist even without trials.
    QMap<QString, QMap<QString, int>> counts{{a, {{a, 0}, {b, 0}}}, {b, {{a, 0}, {b, 0}}}};
    for (const SessionTrial& trial : trials) {
        // A trial whose right or given answer is anything but "A" or "B" is skipped.
        const auto actual = counts.find(trial.correctResponse);
        if (actual == counts.end())
            continue;
        const auto answered = actual->find(trial.userResponse);
        if (answered != actual->end())
            ++*answered;
    }
    return counts;
}
