#include "engine/engine.h"
#include "features/shell/local_data_page.h"
#include "features/shell/velmar_term_app.h"
#include "main/composition_root.h"
#include "platform/process/process_privacy.h"
#include "platform/process/termination_signals.h"
#include "platform/system/display_loss_watch.h"
#include "runner/main_window.h"
#include "runner/single_instance.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (!vt::keepProcessMemoryPrivate())
        std::fputs("코어 덤프와 디버거 연결을 막지 못했습니다.\n", stderr);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmar-term"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmar 터미널"));
    QApplication::setOrganizationDomain(QStringLiteral("app.velmar.term"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.velmar.term"));
    // The app keeps running with its window hidden (menu-bar item, MCP socket).
    QApplication::setQuitOnLastWindowClosed(false);

    // Links of the app's scheme arrive as arguments (the desktop entry's handler); a launch while
    // the app runs hands them (or just "show the window") to the running process and ends.
    const QStringList links = vt::appLinksFromArguments(QApplication::arguments().mid(1));
    vt::SingleInstance instance(vt::SingleInstance::defaultRunDir());
    if (!instance.claim()) {
        if (instance.handOff(links))
            return 0;
        std::fputs("Velmar 터미널이 이미 실행 중이지만 응답하지 않습니다.\n", stderr);
        return 1;
    }

    vt::Engine engine;
    vt::MainWindow window(engine);
    window.setUp();
    QObject::connect(&instance, &vt::SingleInstance::activated, &window, [&window](const QStringList &handed) {
        if (handed.isEmpty())
            window.reopen();
        else
            window.openUrls(handed);
    });
    // Caught from here on: before, nothing is built that an ordered shutdown would have to save.
    vt::TerminationSignals endings;
    QObject::connect(&endings, &vt::TerminationSignals::received, &window, &vt::MainWindow::endForSignal);
    // The display going away ends the process from inside the toolkit; the shutdown runs first.
    vt::DisplayLossWatch display;
    QObject::connect(&display, &vt::DisplayLossWatch::lost, &window, &vt::MainWindow::endForLostDisplay);
    vt::runVelmarApp(engine, vt::makeVelmarTermApp, vt::makeLocalDataView);
    window.show();
    // Held until the app says it is ready for links.
    window.openUrls(links);
    return QApplication::exec();
}
