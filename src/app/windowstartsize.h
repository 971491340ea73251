#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// The size the main window opens at: as large as its pages need, within the
// screen's available area, and never below the long-standing 1400 x 500.
class WindowStartSize {
public:
    static constexpr QSize smallest{1400, 500};

    // What a page needs so that nothing in it scrolls or is cut. A page that
    // scrolls itself (edge to edge in a growable scroll area) needs its
    // content's size, not the scroll area's small hint.
    static QSize neededBy(const QWidget* page);
    // `needed` bounded by the available area, then raised to `smallest`.
    static QSize fit(const QSize& needed, const QRect& available);
};
