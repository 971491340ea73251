#pragma once

class QScrollArea;
class QWidget;

// The audio screens' pages keep their own sizes and scroll when the window is
// smaller than they are, rather than forcing the window to grow past the screen.
namespace ScrollablePage {
QScrollArea* wrap(QWidget* content);
} // namespace ScrollablePage
