/*
 * Works out the main window's opening size from a page's size hints. A growable scroll area that
 * fills the page counts with its content's full size rather than its own small hint. The result is
 * then bounded to the screen's available area and raised to the minimum.
 */
#include "app/windowstartsize.h"

#include <QList>
#include <QScrollArea>
#include <QWidget>

namespace {

QSize preferredSize(const QWidget* widget)
{
    // The larger of the hint and the minimum hint in each direction, so a widget whose minimum
    // exceeds its hint still gets room.
    return widget->sizeHint().expandedTo(widget->minimumSizeHint());
}

// A fixed-size scroll area (e.g. a file list) scrolls by design; one the
// layout may grow scrolls only for want of room.
bool scrollsForWantOfRoom(const QScrollArea* area)
{
    return area->widgetResizable() && area->widget() && area->minimumSize() != area->maximumSize();
}

} // namespace

QSize WindowStartSize::neededBy(const QWidget* page)
{
    QSize size = preferredSize(page);
    QList<const QScrollArea*> areas;
    if (const auto* self = qobject_cast<const QScrollArea*>(page))
        areas.append(self);
    for (const QScrollArea* area : page->findChildren<QScrollArea*>())
        areas.append(area);
    for (const QScrollArea* area : areas) {
        if (!scrollsForWantOfRoom(area))
            continue;
        const int frame = 2 * area->frameWidth();
        // The frame is counted on both sides: 600 x 400 of content in a 1-pixel frame needs 602 x
        // 402.
        size = size.expandedTo(preferredSize(area->widget()) + QSize(frame, frame));
    }
    return size;
}

QSize WindowStartSize::fit(const QSize& needed, const QRect& available)
{
    QSize size = needed;
    if (available.isValid())
        size = size.boundedTo(available.size());
    // Raised after bounding, so the minimum wins over a small screen: 1600 x 600 needed in a 1200
    // x 800 area gives 1200 x 600, then 1400 x 600.
    return size.expandedTo(smallest);
}
