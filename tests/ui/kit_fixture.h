#pragma once

#include "l10n/app_localizations_ko.h"
#include "ui/theme/term_theme.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace vt::test {

// A themed window with the catalogue installed, as the root view provides them to every page.
struct ThemedHost {
    explicit ThemedHost(Brightness brightness = Brightness::light, QSize size = {900, 640})
    {
        window.resize(size);
        installTermTheme(&window, brightness);
        AppLocalizations::install(&window, &catalogue);
        window.setAutoFillBackground(true);
    }

    // Shows the window and makes it active, so focus and keys behave as on screen.
    void show()
    {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }

    AppLocalizationsKo catalogue;
    QWidget window;
};

} // namespace vt::test
