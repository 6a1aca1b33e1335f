#pragma once

#include "app/settings/app_settings.h"
#include "app/shell/root_navigator.h"
#include "app/shell/routes.h"
#include "features/shell/shell_context.h"
#include "features/shell/shell_pages.h"
#include "ui/theme/term_theme.h"

#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

namespace vt {

class AppLocalizations;
class AppShell;
class PageStack;
class Router;
class Services;
class SettingsLayout;

// The app's root view: installs the theme (following the theme-mode setting at once), the Korean
// catalogue and the router, and shows the page of the current location in its frame: the sign-in
// and vault pages in the auth shell, every other page in the app shell. Deep links go to their
// page at once while the person can work; before that the last one waits and is where the app
// lands once signed in with the vault open. Mounted on `rootNavigatorKey` while it lives.
// Created once by start-up over the provided services (borrowed); UI thread only.
class VelmarTermApp : public QWidget, public RootNavigator
{
    Q_OBJECT
public:
    explicit VelmarTermApp(const Services &services, QWidget *parent = nullptr);
    // With the pages of `pages` in place of the app's own (tests).
    VelmarTermApp(const Services &services, PageFactory pages, QWidget *parent = nullptr);
    ~VelmarTermApp() override;

    // RootNavigator
    QWidget *view() override { return this; }
    QUrl location() const override;
    void go(const QUrl &location) override;

    // Where the person lands when able to work: the waiting deep link once, else the dashboard
    // (start screen dashboard, or auto after a Cloudflare account was seen) or the terminal.
    QUrl home();

    Router *router() const { return m_router.get(); }
    const std::optional<QUrl> &pendingLink() const { return m_pendingLink; }
    Brightness brightness() const { return m_brightness; }
    // The app shell while a page of the signed-in area shows, else null.
    AppShell *shell() const;
    // The page of the current location (inside its frame for the auth pages).
    QWidget *currentPage() const;
    const AppLocalizations &l10n() const { return *m_l10n; }

private:
    void applyTheme();
    void openLink(const QUrl &uri);
    void showLocation();
    void ensureRouter();
    void keepFocusInShell();

    const Services &m_services;
    PageFactory m_pages;
    std::unique_ptr<AppLocalizations> m_l10n;
    ShellContext m_context;
    Brightness m_brightness = Brightness::light;
    bool m_themed = false;
    std::optional<QUrl> m_pendingLink;
    std::unique_ptr<Router> m_router;
    PageStack *m_root;
    QPointer<AppShell> m_shell;
    QPointer<SettingsLayout> m_settings;
};

// The root view the composition root shows (the runner hands this in).
QWidget *makeVelmarTermApp(const Services &services);

// What every root view shares: the app's locale, the toolkit's own texts in Korean (loaded once
// per process, where the system has them) and the look a theme mode gives.
const QLocale &korean();
void installToolkitTexts();
Brightness brightnessFor(ThemeMode mode);

} // namespace vt
