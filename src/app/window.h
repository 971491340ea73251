#pragma once

#include <QWidget>

// The main window: three mode buttons over the stack of screens.
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
};
