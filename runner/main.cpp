#include "app/main/composition_root.h"
#include "engine/engine.h"
#include "runner/main_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmar-term"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmar 터미널"));
    QApplication::setOrganizationDomain(QStringLiteral("app.velmar.term"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.velmar.term"));
    // The app keeps running with its window hidden (menu-bar item, MCP socket).
    QApplication::setQuitOnLastWindowClosed(false);

    vt::Engine engine;
    vt::MainWindow window(engine);
    window.setUp();
    vt::runVelmarApp(engine);
    window.show();
    return QApplication::exec();
}
