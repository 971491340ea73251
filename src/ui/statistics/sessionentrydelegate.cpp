/*
 * Paints each session list row from the model's title, duration and selection roles, and places
 * the parts with a SessionEntryLayout that also answers sizeHint. The layout is built once and
 * reused through layoutFor until the view's style or the item font changes, so painting and sizing
 * many rows share one set of metrics. Both paint and layoutFor read option.widget, so the delegate
 * expects to be drawn by a view.
 */
#include "ui/statistics/sessionentrydelegate.h"

#include "ui/statistics/sessionlistmodel.h"

#include <QFrame>
#include <QPainter>
#include <QStyleOptionFrame>

namespace {
const QColor highlightColor(Qt::darkGreen); // the style sheet colour "green", #008000
const QColor titleColor(Qt::white);

void drawText(QPainter* painter, const QRect& textRect, const QString& text, const QColor& color)
{
    painter->setPen(color);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
}
}

SessionEntryDelegate::SessionEntryDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void SessionEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const SessionEntryLayout& layout = layoutFor(option);
    const int row = index.row();
    painter->save();
    painter->setFont(option.font);

    const QRect title = layout.titleRect(option.rect, row);
    // Only the selected row's title line gets the green fill; the white title text is drawn on
    // every row.
    if (index.data(SessionListModel::SelectedRole).toBool())
        painter->fillRect(title, highlightColor);
    drawText(painter, layout.textRect(title), index.data(SessionListModel::TitleRole).toString(), titleColor);
    drawText(painter, layout.textRect(layout.durationRect(option.rect, row)),
             index.data(SessionListModel::DurationTextRole).toString(),
             option.palette.color(QPalette::WindowText));

    QStyleOptionFrame separator;
    separator.rect = layout.separatorRect(option.rect, row);
    separator.palette = option.palette;
    separator.state = QStyle::State_Sunken;
    separator.frameShape = QFrame::HLine;
    separator.lineWidth = 1;
    separator.midLineWidth = 0;
    // The separator is the style's own sunken horizontal line, drawn as a QFrame HLine would draw
    // it.
    option.widget->style()->drawControl(QStyle::CE_ShapedFrame, &separator, painter, option.widget);

    painter->restore();
}

QSize SessionEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return layoutFor(option).rowSize(index.row(), index.model()->rowCount(index.parent()));
}

const SessionEntryLayout& SessionEntryDelegate::layoutFor(const QStyleOptionViewItem& option) const
{
    const QStyle* style = option.widget->style();
    // The style pointer and the font are the only cache keys; a change to either rebuilds the
    // layout in place.
    if (!layout || layoutStyle != style || layoutFont != option.font) {
        layout.emplace(option.widget, option.fontMetrics);
        layoutStyle = style;
        layoutFont = option.font;
    }
    return *layout;
}
