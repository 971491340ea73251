/*
 * Wraps a page in a frameless scroll area whose scroll bars are flat: only a rounded handle on the
 * background colour.
 */
#include "ui/scrollablepage.h"

#include <QFrame>
#include <QScrollArea>
#include <QString>

namespace {
// Zero-sized add-line and sub-line hide the arrow buttons, and the page areas get no background.
const QString scrollBarStyle = QStringLiteral(
    "QScrollBar { background: #383961; border: none; }"
    "QScrollBar:horizontal { height: 12px; }"
    "QScrollBar:vertical { width: 12px; }"
    "QScrollBar::handle { background: #67676A; border-radius: 4px; min-width: 24px; min-height: 24px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

namespace ScrollablePage {
QScrollArea* wrap(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setStyleSheet(scrollBarStyle);
    // The scroll area takes ownership of content.
    area->setWidget(content);
    // Resizable content is stretched to fill the area. Scroll bars appear only when the area is
    // smaller than what the content needs.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}
} // namespace ScrollablePage
