#pragma once

#include <Qt>

class QLabel;
class QString;

// The labels the two audio screens share: the underlined section heading and
// the fixed-height white caption above a control.
namespace ScreenLabels {
QLabel* createHeading(const QString& text);
QLabel* createCaption(const QString& text, Qt::Alignment alignment);
} // namespace ScreenLabels
