/*
 * Turns the style's layout margins and spacing, and the font height, into the rectangles of one
 * list entry. rowSize and the three line rectangles go through the same offsets, so what the
 * delegate paints lines up with the height the view reserves. The first row is shifted down by the
 * top margin, and the last row ends with the bottom margin instead of the spacing.
 */
#include "ui/statistics/sessionentrylayout.h"

#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

namespace {
// Each line's text has 4 px of padding, the lines of one entry are 1 px
// apart, and a sunken horizontal line is 3 px high.
constexpr int textPadding = 4;
constexpr int lineSpacing = 1;
constexpr int separatorHeight = 3;
}

// With a font 16 px high, each line is 24 px and an entry is 2 * (24 + 1) + 3 = 53 px.
SessionEntryLayout::SessionEntryLayout(const QWidget* view, const QFontMetrics& metrics)
    : lineHeight(metrics.height() + 2 * textPadding)
    , textIndent(metrics.horizontalAdvance(QLatin1Char('x')) / 2)
{
    const QStyle* style = view->style();
    margins = QMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, view),
                       style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, view),
                       style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, view),
                       style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, view));
    entrySpacing = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, view);
}

QSize SessionEntryLayout::rowSize(int row, int rowCount) const
{
    const int above = row == 0 ? margins.top() : 0;
    // A middle row ends with the entry spacing, the last row ends with the bottom margin, and a
    // single row gets both margins.
    const int below = row == rowCount - 1 ? margins.bottom() : entrySpacing;
    // The width follows the view; the text never needs more than it gives.
    return QSize(0, above + entryHeight() + below);
}

QRect SessionEntryLayout::titleRect(const QRect& rowRect, int row) const
{
    return lineRect(rowRect, row, 0, lineHeight);
}

QRect SessionEntryLayout::durationRect(const QRect& rowRect, int row) const
{
    return lineRect(rowRect, row, lineHeight + lineSpacing, lineHeight);
}

QRect SessionEntryLayout::separatorRect(const QRect& rowRect, int row) const
{
    // The separator starts under both lines and their spacing, which is 50 px down when lines are
    // 24 px.
    return lineRect(rowRect, row, 2 * (lineHeight + lineSpacing), separatorHeight);
}

QRect SessionEntryLayout::textRect(const QRect& lineRect) const
{
    return lineRect.adjusted(textPadding + textIndent, textPadding, -textPadding, -textPadding);
}

int SessionEntryLayout::entryHeight() const
{
    return 2 * (lineHeight + lineSpacing) + separatorHeight;
}

QRect SessionEntryLayout::lineRect(const QRect& rowRect, int row, int top, int height) const
{
    const int entryTop = rowRect.top() + (row == 0 ? margins.top() : 0);
    return QRect(rowRect.left() + margins.left(), entryTop + top,
                 rowRect.width() - margins.left() - margins.right(), height);
}
