#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// "2 hr 46 m 40 s": hours and minutes only when they are not zero, seconds always.
QString formatSeconds(int seconds);

// The row of four boxes with the averages over all recorded test sessions.
class StatisticsSummaryWidget : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsSummaryWidget(QWidget* parent = nullptr);

    QVBoxLayout* createStatisticBox(const QString& title, QLabel** valueLabel);

    void updateAverageTrials(double trials);
    void updateAverageResponseTime(double seconds);
    void updateAverageDuration(double seconds);
    void updateAverageSuccess(double percent);

private:
    QLabel* averageTrialsLabel = nullptr;
    QLabel* averageResponseTimeLabel = nullptr;
    QLabel* averageDurationLabel = nullptr;
    QLabel* averageSuccessLabel = nullptr;
};
