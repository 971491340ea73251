#pragma once

#include "db/sessiontrial.h"

#include <QChartView>
#include <QList>

class QChart;

// Bar chart of P(X = k): how likely exactly k correct identifications are
// when a listener guesses every trial of the session.
class BinomialGraph : public QChartView {
    Q_OBJECT
public:
    explicit BinomialGraph(QWidget* parent = nullptr);

    void updateGraph(const QList<SessionTrial>& trials);
    QChart* createBinomialChart(const QList<SessionTrial>& trials);
};
