#pragma once

#include <QStyledItemDelegate>

// Paints a session list row as its entry: the title "Session: #n" in white,
// on green when it is the selected session, the duration line under it and
// a sunken separator.
class SessionEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SessionEntryDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
