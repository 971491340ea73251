#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QTableWidget;

// The 2 x 2 confusion matrix of one test session: rows the actual X, columns
// the listener's answer, each cell its count and its name in hypothesis testing.
class ConfusionMatrixWidget : public QWidget {
    Q_OBJECT
public:
    explicit ConfusionMatrixWidget(QWidget* parent = nullptr);

    void populateMatrix(QMap<QString, QMap<QString, int>>& counts);
    void updateMatrixValue(const QString& actual, const QString& predicted, int count);

private:
    QTableWidget* tableWidget = nullptr;
};
