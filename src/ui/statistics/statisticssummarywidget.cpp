/*
 * Formats durations for the statistics screen and lays out four boxes side by side, each with a
 * title over a value. Each value label is created inside createStatisticBox and stored through the
 * pointer passed to it. The update methods only rewrite those labels' text.
 */
#include "ui/statistics/statisticssummarywidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QString formatSeconds(int seconds)
{
    QString text;
    if (seconds >= 3600)
        text += QString("%1 hr ").arg(seconds / 3600);
    // Minutes are skipped when they are zero, even past an hour: 3605 s gives "1 hr 5 s", and 59 s
    // gives "59 s".
    if (seconds % 3600 >= 60)
        text += QString("%1 m ").arg(seconds % 3600 / 60);
    text += QString("%1 s").arg(seconds % 60);
    return text;
}

StatisticsSummaryWidget::StatisticsSummaryWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    const struct {
        const char* title;
        QLabel** label;
    } boxes[] = {
        {"Average Trials/Session", &averageTrialsLabel},
        {"Average Response Time/Trial", &averageResponseTimeLabel},
        {"Average Duration/Session", &averageDurationLabel},
        {"Average Success/Session", &averageSuccessLabel},
    };
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addSpacing(20);
        // The label pointer is set only by createStatisticBox, so its alignment can be set only
        // after this call.
        layout->addLayout(createStatisticBox(boxes[i].title, boxes[i].label));
        (*boxes[i].label)->setAlignment(Qt::AlignCenter);
    }
}

QVBoxLayout* StatisticsSummaryWidget::createStatisticBox(const QString& title, QLabel** valueLabel)
{
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(title));
    box->addSpacing(20);
    *valueLabel = new QLabel;
    box->addWidget(*valueLabel);
    return box;
}

void StatisticsSummaryWidget::updateAverageTrials(double trials)
{
    averageTrialsLabel->setText(QString::number(trials, 'g', 6));
}

void StatisticsSummaryWidget::updateAverageResponseTime(double seconds)
{
    // Fractions are dropped, not rounded: 59.9 s shows as "59 s", and 87.6 percent as "87%".
    averageResponseTimeLabel->setText(formatSeconds(static_cast<int>(seconds)));
}

void StatisticsSummaryWidget::updateAverageDuration(double seconds)
{
    averageDurationLabel->setText(formatSeconds(static_cast<int>(seconds)));
}

void StatisticsSummaryWidget::updateAverageSuccess(double percent)
{
    averageSuccessLabel->setText(QString::number(static_cast<int>(percent)) + "%");
}
