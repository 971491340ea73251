#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QFontMetrics;
class QWidget;

// Where the parts of one session list entry lie inside its row: a title
// line, a duration line and a separator, stacked with the margins and
// spacing that a vertical layout of labels would give them. The first row
// also carries the list's top margin and the last its bottom margin.
class SessionEntryLayout {
public:
    SessionEntryLayout(const QWidget* view, const QFontMetrics& metrics);

    QSize rowSize(int row, int rowCount) const;
    QRect titleRect(const QRect& rowRect, int row) const;
    QRect durationRect(const QRect& rowRect, int row) const;
    QRect separatorRect(const QRect& rowRect, int row) const;
    // Where a line's text goes: inside the padding of 4 px, and indented from
    // the left by half an "x" as a padded label indents its text.
    QRect textRect(const QRect& lineRect) const;

private:
    int entryHeight() const;
    QRect lineRect(const QRect& rowRect, int row, int top, int height) const;

    QMargins margins;
    int entrySpacing = 0;
    int lineHeight = 0;
    int textIndent = 0;
};
