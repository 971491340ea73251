#pragma once

#include "db/sessiontrial.h"

#include <QChartView>
#include <QList>

class QChart;

// Bar chart of P(X >= k): how likely at least k correct identifications are
// when a listener guesses every trial of the session.
class InverseBinomialGraph : public QChartView {
    Q_OBJECT
public:
    explicit InverseBinomialGraph(QWidget* parent = nullptr);

    void updateGraph(const QList<SessionTrial>& trials);
    QChart* createInverseBinomialChart(const QList<SessionTrial>& trials);
};
