/*
 * Factory functions for shared labels. Each returns a new label without a parent, owned by the
 * caller until it is placed in a layout or parent.
 */
#include "ui/screenlabels.h"

#include <QLabel>
#include <QString>

namespace ScreenLabels {

QLabel* createHeading(const QString& text)
{
    auto* heading = new QLabel(text);
    heading->setStyleSheet(QStringLiteral("color: white; font-size: 12pt; font-weight: bold"));
    heading->setAlignment(Qt::AlignLeft);
    // The underline is set on the label's font, separately from its style sheet.
    QFont font = heading->font();
    font.setUnderline(true);
    heading->setFont(font);
    return heading;
}

QLabel* createCaption(const QString& text, Qt::Alignment alignment)
{
    auto* caption = new QLabel(text);
    caption->setStyleSheet(QStringLiteral("color: white;"));
    caption->setAlignment(alignment);
    // The fixed 20 px height keeps every caption row the same on both screens.
    caption->setFixedHeight(20);
    return caption;
}

} // namespace ScreenLabels
