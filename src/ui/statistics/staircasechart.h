#pragma once

#include "session/staircasetrial.h"
#include "session/thresholdestimate.h"

#include <QChartView>
#include <QList>

class QChart;

// The gain track of a threshold session: the gain of every trial as a line,
// right and wrong answers as differently marked points, the reversals ringed
// and the threshold estimate as a horizontal line. Shows nothing for a
// session without trials.
class StaircaseChart : public QChartView {
    Q_OBJECT
public:
    explicit StaircaseChart(QWidget* parent = nullptr);

    void setTrials(const QList<StaircaseTrial>& trials, const ThresholdEstimate& estimate);

private:
    static QChart* createChart(const QList<StaircaseTrial>& trials, const ThresholdEstimate& estimate);
};
