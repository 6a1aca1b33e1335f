/*
 * Connects the services to what the window shows: theme, texts, router and pages. Each navigation
 * ends in the router's change signal, which leads to `showLocation`; that picks the frame for the
 * route and places the page in nested page stacks, from the root through the app shell to the
 * settings layout. Deep links either navigate directly or wait in `m_pendingLink` until `home`
 * hands them out. Construction order matters: theme and texts are in place before the router
 * exists, because creating the router shows the first page.
 */
#include "features/shell/velmar_term_app.h"

#include "app/auth/auth_session.h"
#include "app/core/services.h"
#include "app/settings/app_settings.h"
#include "app/shell/router.h"
#include "app/vault/vault_session.h"
#include "domain/ports/deep_links.h"
#include "features/settings/settings_layout.h"
#include "features/shell/app_shell.h"
#include "features/shell/page_stack.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPalette>
#include <QTranslator>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcShell, "vt.features.shell")

const QLocale &korean()
{
    static const QLocale locale(QLocale::Korean, QLocale::SouthKorea);
    return locale;
}

void installToolkitTexts()
{
    static bool done = false;
    if (done)
        return;
    // Set before loading, so a missing catalogue is not looked for again. The translator belongs
    // to the application object, which must exist by the first call.
    done = true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(korean(), QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(
                                                                                      QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

namespace {

// Whether the system looks dark, read once before the app's own theme replaces the palette.
bool systemLooksDark()
{
    // Lightness runs from 0 to 255, so a window colour of 30 counts as dark and 128 as light. The
    // static keeps the first answer for the whole process.
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

} // namespace

Brightness brightnessFor(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::light:
        return Brightness::light;
    // Leaves the switch for the answer sampled at start-up, so a later change of the system look
    // is not followed.
    case ThemeMode::system:
        break;
    }
    return systemLooksDark() ? Brightness::dark : Brightness::light;
}

namespace {

// The two frames go by one fixed key each, whatever the location, while pages go by the key of
// their route.
const QString kShellKey = QStringLiteral("#shell");
const QString kSettingsKey = QStringLiteral("#settings");

} // namespace

QWidget *makeVelmarTermApp(const Services &services)
{
    return new VelmarTermApp(services);
}

VelmarTermApp::VelmarTermApp(const Services &services, QWidget *parent)
    : VelmarTermApp(services, buildAppPage, parent)
{
}

// Members initialise in the header's order: `m_l10n` has to stay declared before `m_context`,
// which takes a reference to the catalogue it owns.
VelmarTermApp::VelmarTermApp(const Services &services, PageFactory pages, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_pages(std::move(pages))
    , m_l10n(AppLocalizationsDelegate::load(korean()))
    , m_context{services, *m_l10n, [this](const QUrl &location) { go(location); }}
{
    setObjectName(QStringLiteral("velmarTermApp"));
    (void)systemLooksDark();
    setLocale(korean());
    setWindowTitle(m_l10n->appTitle());
    AppLocalizations::install(this, m_l10n.get());
    installToolkitTexts();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_root = new PageStack(this);
    m_root->setObjectName(QStringLiteral("rootPages"));
    column->addWidget(m_root);

    // The first call sets the look before any page is built; the watch then covers later changes.
    applyTheme();
    services.watch<AppSettings>(this, [this] { applyTheme(); });

    rootNavigatorKey().mount(this, this);
    if (auto *links = services.find<DeepLinks>())
        links->links().listen(this, [this](const QUrl &uri) { openLink(uri); });
    ensureRouter();
}

VelmarTermApp::~VelmarTermApp()
{
    // Unmounted first, so the navigator key no longer leads here while the router and pages go
    // away.
    rootNavigatorKey().unmount(this);
    // The router goes first: no navigation reaches pages that are being torn down.
    m_router.reset();
}

void VelmarTermApp::ensureRouter()
{
    // Makes repeated calls harmless: both the constructor and each `go` come through here.
    if (m_router)
        return;
    m_router = buildRouter(m_services.find<AuthSession>(), m_services.find<VaultSession>(), [this] { return home(); });
    connect(m_router.get(), &Router::changed, this, &VelmarTermApp::showLocation);
    // The signal was connected only after the router was built, so the starting location has to be
    // shown by hand.
    showLocation();
}

QUrl VelmarTermApp::home()
{
    // Not a plain query: the waiting link is handed out once and cleared, and the next call falls
    // through to the start screen. The copy is needed because `reset` destroys the stored value.
    if (m_pendingLink) {
        const QUrl link = *m_pendingLink;
        m_pendingLink.reset();
        return link;
    }
    const AppSettings *settings = m_services.find<AppSettings>();
    // Without settings this is false and the person lands on the terminal; the automatic choice
    // gives the dashboard only if `hadCloudflare` is true.
    const bool dashboard = settings
                           && (settings->startScreen() == StartScreen::dashboard
                               || (settings->startScreen() == StartScreen::automatic && settings->hadCloudflare()));
    return locationOf(dashboard ? QStringLiteral("/dashboard") : QStringLiteral("/terminal"));
}

QUrl VelmarTermApp::location() const
{
    return m_router ? m_router->location() : QUrl();
}

void VelmarTermApp::go(const QUrl &location)
{
    ensureRouter();
    m_router->go(location);
}

void VelmarTermApp::applyTheme()
{
    const AppSettings *settings = m_services.find<AppSettings>();
    const Brightness brightness = brightnessFor(settings ? settings->themeMode() : ThemeMode::system);
    // Any settings change arrives here, and most leave the brightness alone. `m_themed` forces the
    // first pass, which would otherwise be skipped for a light theme because `m_brightness` starts
    // as light.
    if (m_themed && brightness == m_brightness)
        return;
    m_themed = true;
    m_brightness = brightness;
    installAppTermTheme(brightness);
    installTermTheme(this, brightness);
    // Everything below paints from the theme in use; no animation between the looks.
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children)
        w->update();
}

void VelmarTermApp::openLink(const QUrl &uri)
{
    const std::optional<QUrl> route = deepLinkRoute(uri);
    // Links that map to no route are dropped.
    if (!route)
        return;
    const AuthSession *auth = m_services.find<AuthSession>();
    const VaultSession *vault = m_services.find<VaultSession>();
    // A service that was not provided does not hold a link back. Signed in with the vault not open
    // still waits.
    if ((auth && auth->status() != AuthStatus::signedIn) || (vault && vault->status() != VaultStatus::open)) {
        // Delivered by `home()` once the person can work; a later link replaces it.
        m_pendingLink = *route;
        return;
    }
    go(*route);
}

AppShell *VelmarTermApp::shell() const
{
    return m_shell;
}

QWidget *VelmarTermApp::currentPage() const
{
    if (!m_shell)
        return m_root->page();
    // The settings layout counts only while it is the shell's current page; then the page inside
    // it is the answer, not the layout.
    if (m_settings && m_shell->pages()->page() == m_settings)
        return m_settings->pages()->page();
    return m_shell->pages()->page();
}

void VelmarTermApp::showLocation()
{
    const QUrl location = m_router->location();
    const Route route = routeFor(location);
    // Captures two locals by reference, so `build` may only be called before this method returns.
    auto build = [this, &route, &location] { return m_pages(route.page, location, m_context); };
    if (route.frame == RouteFrame::auth) {
        m_root->show(route.key, location, build);
        // Clearing these makes `shell` and `currentPage` answer for the auth frame.
        m_shell = nullptr;
        m_settings = nullptr;
        return;
    }
    // Frames are shown from the outside in, since each inner stack belongs to the widget the outer
    // one returns.
    m_shell = qobject_cast<AppShell *>(m_root->show(kShellKey, location, [this] { return new AppShell(m_context); }));
    m_shell->setMenu(AppMenu::fromLocation(location.path()));
    if (route.frame == RouteFrame::settings) {
        m_settings = qobject_cast<SettingsLayout *>(
            m_shell->pages()->show(kSettingsKey, location, [this] { return new SettingsLayout(m_context); }));
        m_settings->setSection(SettingsSection::fromLocation(location.path()));
        m_settings->pages()->show(route.key, location, build);
        keepFocusInShell();
        return;
    }
    m_settings = nullptr;
    m_shell->pages()->show(route.key, location, build);
    keepFocusInShell();
}

void VelmarTermApp::keepFocusInShell()
{
    QWidget *focus = QApplication::focusWidget();
    // Focus that is missing, hidden or outside the shell moves to the shell, so key presses keep
    // arriving there after a page change. A visible focused widget inside the shell keeps it, and
    // an open dialog is left alone.
    if ((!focus || !m_shell->isAncestorOf(focus) || !focus->isVisible()) && !DialogRoute::isOpenOver(m_shell))
        m_shell->setFocus(Qt::OtherFocusReason);
}

} // namespace vt
