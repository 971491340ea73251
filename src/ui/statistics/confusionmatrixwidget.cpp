/*
 * Shows a session's 2 x 2 confusion matrix as a fixed table whose four cells start at "0" and are
 * then filled one by one. populateMatrix walks the nested count map and hands each actual/answer
 * pair to updateMatrixValue. That method picks the cell, writes the count above the cell's
 * hypothesis-testing name from cellLabel, and colours the cell green on the diagonal and red off
 * it. A cell whose pair is absent from the map keeps its previous text.
 */
#include "ui/statistics/confusionmatrixwidget.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace {
QString cellLabel(const QString& actual, const QString& predicted)
{
    if (actual == predicted)
        return actual == "A" ? QString::fromUtf8("Correct \n 1- \u237A")
                             : QString::fromUtf8("Correct \n 1 - \u03B2 \n (power)");
    if (actual == "A" && predicted == "B")
        return QString::fromUtf8("Type II Error \u03B2");
    if (actual == "B" && predicted == "A")
        return QString::fromUtf8("Type I Error \u237A");
    return QString();
}
}

ConfusionMatrixWidget::ConfusionMatrixWidget(QWidget* parent)
    : QWidget(parent)
{
    tableWidget = new QTableWidget(2, 2, this);
    tableWidget->setHorizontalHeaderLabels(
        {"H0 is True (inaudible)\nPredicted X=A", "H0 is False (audible)\nPredicted X=B"});
    tableWidget->setVerticalHeaderLabels(
        {"Do no Reject H0 (inaudible)\nActual X=A", "Reject H0 (audible)\nActual X=B"});
    tableWidget->setWordWrap(true);
    tableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->horizontalHeader()->setDefaultSectionSize(150);
    tableWidget->verticalHeader()->setDefaultSectionSize(150);
    // Every cell needs an item up front, because updateMatrixValue edits the existing item rather
    // than creating one.
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto* item = new QTableWidgetItem("0");
            item->setTextAlignment(Qt::AlignCenter);
            tableWidget->setItem(row, column, item);
        }
    }
    tableWidget->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
}

void ConfusionMatrixWidget::populateMatrix(QMap<QString, QMap<QString, int>>& counts)
{
    for (auto actual = counts.cbegin(); actual != counts.cend(); ++actual) {
        for (auto predicted = actual->cbegin(); predicted != actual->cend(); ++predicted)
            updateMatrixValue(actual.key(), predicted.key(), predicted.value());
    }
}

void ConfusionMatrixWidget::updateMatrixValue(const QString& actual, const QString& predicted, int count)
{
    // Any label other than "A" maps to the second row or column, so the table stays 2 x 2 whatever
    // the map holds.
    const int row = actual == "A" ? 0 : 1;
    const int column = predicted == "A" ? 0 : 1;
    QTableWidgetItem* item = tableWidget->item(row, column);
    item->setText(QString::number(count) + "\n" + cellLabel(actual, predicted));
    item->setBackground(QBrush(actual == predicted ? Qt::darkGreen : Qt::darkRed));
    item->setForeground(QBrush(Qt::white));
}
