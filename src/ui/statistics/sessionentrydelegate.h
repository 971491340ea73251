#pragma once

#include "ui/statistics/sessionentrylayout.h"

#include <QFont>
#include <QStyledItemDelegate>

#include <optional>

class QStyle;

// Paints a session list row as its entry: the title "Session: #n" in white,
// on green when it is the selected session, the duration line under it and
// a sunken separator.
class SessionEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SessionEntryDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // A layout asks the style for five metrics, and the list asks for the
    // size of every row at each layout: kept while font and style stay.
    const SessionEntryLayout& layoutFor(const QStyleOptionViewItem& option) const;

    mutable std::optional<SessionEntryLayout> layout;
    mutable QFont layoutFont;
    mutable const QStyle* layoutStyle = nullptr;
};
