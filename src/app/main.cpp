/*
 * Starts the Qt application, shows the main window and runs the event loop.
 */
#include "app/window.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.show();
    return app.exec();
}
