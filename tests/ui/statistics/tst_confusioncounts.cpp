/*
 * Checks ConfusionCounts::ofTrials, which counts trials into a map keyed first by the correct
 * response and then by the user's response; the expected maps always hold all four A/B cells.
 */
#include "ui/statistics/confusioncounts.h"

#include <QtTest>

namespace {

using Counts = QMap<QString, QMap<QString, int>>;

// Arguments go actual, then given: ab counts trials whose correct answer was A and whose user
// answered B.
Counts cells(int aa, int ab, int ba, int bb)
{
    return {{"A", {{"A", aa}, {"B", ab}}}, {"B", {{"A", ba}, {"B", bb}}}};
}

QList<SessionTrial> trials(const QList<QPair<QString, QString>>& answers)
{
    QList<SessionTrial> list;
    for (const auto& [actual, given] : answers) {
        SessionTrial trial;
        trial.correctResponse = actual;
        trial.userResponse = given;
        list.append(trial);
    }
    return list;
}

} // namespace

// The confusion matrix counted from a session's trials.
class TestConfusionCounts : public QObject {
    Q_OBJECT

private slots:
    void countsEachPairOfLabels_data()
    {
        QTest::addColumn<QList<SessionTrial>>("answers");
        QTest::addColumn<Counts>("counts");

        // Even with no trials, all four cells must be present with zero, since the QMap comparison
        // also checks the keys.
        QTest::newRow("no trials") << QList<SessionTrial>() << cells(0, 0, 0, 0);
        QTest::newRow("each cell") << trials({{"A", "A"}, {"A", "A"}, {"A", "B"}, {"B", "A"}, {"B", "B"}})
                                   << cells(2, 1, 1, 1);
        // Texts other than the two labels count in no cell.
        QTest::newRow("other texts") << trials({{"a", "A"}, {"B", "X"}, {"", ""}, {"A ", "A"}, {"B", "A"}})
                                     << cells(0, 0, 1, 0);
    }
    void countsEachPairOfLabels()
    {
        QFETCH(QList<SessionTrial>, answers);
        QFETCH(Counts, counts);
        QCOMPARE(ConfusionCounts::ofTrials(answers), counts);
    }
};

QTEST_GUILESS_MAIN(TestConfusionCounts)
#include "tst_confusioncounts.moc"
