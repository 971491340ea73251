#include "app/window.h"

Window::Window(QWidget* parent)
    : QWidget(parent)
{
    resize(1400, 500);
}
