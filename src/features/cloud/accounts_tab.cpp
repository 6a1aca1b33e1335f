/*
 * Runs the accounts tab as a small state machine. The guide flags, steps and open ids are its
 * state; viewKey() reduces them, together with the services' state, to a string, and redraw()
 * replaces the view when that string changes. The views call back into the tab, which sets its
 * fields first and calls redraw() after. Typed keys and the token live in the tab because a guide
 * is rebuilt at each step. Checks run as coroutines started for the tab through runFor(), and a
 * successful link leads from the guide to the account's status page.
 */
#include "features/cloud/accounts_tab.h"

#include "app/cloud/aws_accounts.h"
#include "app/core/services.h"
#include "app/sync/item_sync.h"
#include "app/tunnel/cloudflare_connection.h"
#include "domain/async/detached.h"
#include "domain/ports/aws_profile_source.h"
#include "domain/ports/clock.h"
#include "features/cloud/aws_account.h"
#include "features/cloud/cf_account.h"
#include "features/cloud/cloud_views.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/after_first_show.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcAccountsTab, "vt.features.accountstab")

namespace {

constexpr int kMaxWidth = 760;

// A clock among the services wins over the system clock, so the re-check gap can be measured on
// another clock. The tab keeps the reference, so the clock must outlive it.
Clock &accountsClock(const Services &services)
{
    Clock *clock = services.find<Clock>();
    return clock ? *clock : SystemClock::instance();
}

// Checks a typed key and links it when the check is usable; the check stays as the draft either
// way, so the guide can say what was wrong.
QCoro::Task<std::optional<QString>> linkAwsKey(AwsAccounts *accounts, AwsCredentials credentials, QString name)
{
    // The credentials and name are by-value parameters, so they live in the coroutine's frame
    // across both awaits, after awsCheck() has returned. The accounts pointer is not owned and
    // must stay valid until the end.
    auto checking = accounts->check(credentials);
    const std::optional<AwsCheck> check = co_await checking;
    if (!check || !check->usable())
        co_return std::nullopt;
    // This result can be empty as well; the caller treats that like an unusable check and keeps
    // the guide open.
    auto linking = accounts->connect(credentials, *check, name);
    std::optional<QString> id = co_await linking;
    co_return id;
}

void wipe(QString &text)
{
    text.fill(QLatin1Char(' '));
    text.clear();
}

} // namespace

AccountsTab::AccountsTab(const Services &services, const AppLocalizations &l10n, bool addCloudflare, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_clock(accountsClock(services))
    , m_guide(addCloudflare)
    , m_appState(QGuiApplication::applicationState())
{
    setObjectName(QStringLiteral("accountsTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Also sets m_column, which has no value before this call.
    QWidget *scroll = boundedScrollColumn(kMaxWidth, m_column);
    scroll->setObjectName(QStringLiteral("accountsScroll"));
    m_column->setContentsMargins(0, 20, 0, 24);
    m_column->setSpacing(0);
    // redraw() inserts the view at index 0, above this stretch, so a short view stays at the top.
    m_column->addStretch(1);
    outer->addWidget(scroll);

    // redraw() returns at once while the key is unchanged, so a change in a service rebuilds the
    // view only when another one is due, for example when the account whose status is open has
    // been removed.
    services.watch<AwsAccounts>(this, [this] { redraw(); });
    services.watch<CloudflareConnection>(this, [this] { redraw(); });
    // The vault opening or closing shows as the item sync starting or stopping.
    services.watch<ItemSync>(this, [this] { redraw(); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &AccountsTab::onAppState);
    afterFirstShow(this, [this] {
        if (isVisible())
            autoRecheck();
    });
    redraw();
}

AccountsTab::~AccountsTab()
{
    // The typed secrets go with the tab.
    wipe(m_token);
    forgetKeys();
}

void AccountsTab::forgetKeys()
{
    wipe(m_awsKeyId);
    wipe(m_awsSecret);
}

// The AWS accounts decide when that service exists, then the item sync. With neither registered
// the vault counts as open, so the tab stays usable.
bool AccountsTab::vaultOpen() const
{
    if (const auto *accounts = m_services.find<AwsAccounts>())
        return accounts->ready();
    if (const auto *items = m_services.find<ItemSync>())
        return items->isStarted();
    return true;
}

// The order of the tests is the priority of the views: closed vault, Cloudflare guide, AWS guide,
// Cloudflare status, AWS status, overview. Whatever must cause a rebuild has to be part of the
// key: step 2 with account "abc" gives "cfGuide 2 abc", so a new step or account makes a new
// guide.
QString AccountsTab::viewKey() const
{
    if (!vaultOpen())
        return QStringLiteral("closed");
    if (m_guide)
        return QStringLiteral("cfGuide ") + QString::number(m_cfStep) + QLatin1Char(' ')
                              + m_cfAccount.value_or(QString());
    if (m_awsGuide)
        return QStringLiteral("awsGuide ") + QString::number(m_awsStep);
    // An id whose link is gone matches nothing here and falls through, so a removed account leads
    // away from its status page without the id being reset.
    if (m_openCf) {
        if (const auto *connection = m_services.find<CloudflareConnection>()) {
            for (const CloudflareLink &link : connection->links()) {
                if (link.id == *m_openCf)
                    return QStringLiteral("cf ") + link.id;
            }
        }
    }
    const auto *accounts = m_services.find<AwsAccounts>();
    if (m_openAws && accounts && accounts->account(*m_openAws))
        return QStringLiteral("aws ") + *m_openAws;
    return QStringLiteral("overview");
}

void AccountsTab::redraw()
{
    const QString key = viewKey();
    if (m_view && key == m_shownKey)
        return;
    // Stored before build(), which reads it to choose the view.
    m_shownKey = key;
    if (m_view) {
        // Focus inside the view that goes would move on to the next control with a focus ring.
        if (m_view->isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
        m_column->removeWidget(m_view);
        m_view->hide();
        // redraw() is often reached from a callback of this very view, so deleting it here could
        // destroy an object whose code is still running. It is hidden now and deleted from the
        // event loop.
        m_view->deleteLater();
    }
    m_view = build();
    m_column->insertWidget(0, m_view);
}

QWidget *AccountsTab::build()
{
    const Services &services = m_services;
    const AppLocalizations &l10n = m_l10n;
    // The branches must keep the order of viewKey(); otherwise the view built would not be the one
    // the key names.
    if (m_shownKey == QLatin1String("closed")) {
        auto *note = new TermNote(l10n.accountsVaultClosed(), TermNoteKind::warn, shellIcon(ShellIcon::lock));
        note->setObjectName(QStringLiteral("accountsVaultClosed"));
        return note;
    }
    if (m_guide) {
        // The guide gets a pointer to the tab's token, so what was typed survives the new guide
        // that each step builds.
        return new CfGuide(
            services, l10n, m_cfStep, [this](int step) { go(step); }, &m_token, [this] { check(); }, m_cfAccount,
            [this](const QString &accountId) {
                // The chosen account changes the key, so the guide is rebuilt first; check() then
                // runs again with the same token and this account.
                m_cfAccount = accountId;
                redraw();
                check();
            },
            [this] {
                if (auto *connection = m_services.find<CloudflareConnection>())
                    connection->clearDraft();
                // m_openCf is left as it was, so a guide opened from a status page closes back to
                // that page.
                m_guide = false;
                redraw();
            });
    }
    if (m_awsGuide) {
        return new AwsGuide(
            services, l10n, m_awsStep, [this](int step) { goAws(step); }, &m_awsKeyId, &m_awsSecret,
            [this] { awsCheck(); },
            [this] {
                if (auto *accounts = m_services.find<AwsAccounts>())
                    accounts->clearDraft();
                m_awsGuide = false;
                redraw();
            });
    }
    if (m_shownKey.startsWith(QLatin1String("cf "))) {
        // The dereference holds because viewKey() gives a "cf " key only when m_openCf is set and
        // its link exists. The space keeps "cfGuide" from matching the prefix.
        return new CfStatus(
            services, l10n, *m_openCf, [this](int step) { go(step); },
            [this] {
                m_openCf.reset();
                redraw();
            });
    }
    if (m_shownKey.startsWith(QLatin1String("aws "))) {
        return new AwsStatus(
            services, l10n, *m_openAws, [this](int step) { goAws(step); },
            [this] {
                m_openAws.reset();
                redraw();
            });
    }
    return overview();
}

QWidget *AccountsTab::overview()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("accountsOverview"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(16);
    auto *intro = new StyledText(m_l10n.accountsIntro(), view);
    intro->size(13).role(&Sem::textSub).wrap().lineHeight(1.5);
    head->addWidget(intro, 1);
    auto *recheck = new TermButton(m_l10n.accountsRecheckAll(), {.icon = shellIcon(ShellIcon::sync)}, view);
    recheck->setObjectName(QStringLiteral("accountsRecheckAll"));
    head->addWidget(recheck, 0, Qt::AlignVCenter);
    column->addLayout(head);
    // A QPointer, so it reads null once the overview has been deleted.
    m_recheckAll = recheck;
    // Changes in the services leave the key at "overview", so the view is not rebuilt and the
    // button has to update itself. One service checking makes it busy for both; with nothing
    // linked it is not busy but has no action.
    auto refresh = [this, recheck] {
        const auto *accounts = m_services.find<AwsAccounts>();
        const auto *connection = m_services.find<CloudflareConnection>();
        const bool busy = (accounts && accounts->checking()) || (connection && connection->checking());
        const bool any = (accounts && accounts->connected()) || (connection && connection->connected());
        recheck->setBusy(busy);
        recheck->setOnPressed(!busy && any ? std::function<void()>([this] { recheckAll(); }) : std::function<void()>());
    };
    // Watched for the button rather than the tab, because refresh captures the button, and that
    // goes with the view.
    m_services.watch<AwsAccounts>(recheck, refresh);
    m_services.watch<CloudflareConnection>(recheck, refresh);
    refresh();

    column->addSpacing(24);
    column->addWidget(new AwsAccountSection(
        m_services, m_l10n,
        [this](const QString &id) {
            m_openAws = id;
            redraw();
        },
        [this] {
            // The last check's draft is dropped before the guide opens, so a new start does not
            // show what was wrong with an earlier key.
            if (auto *accounts = m_services.find<AwsAccounts>())
                accounts->clearDraft();
            goAws(0);
        },
        [this] { awsImport(); }, view));
    column->addSpacing(32);
    column->addWidget(new CfAccountSection(
        m_services, m_l10n,
        [this](const QString &id) {
            m_openCf = id;
            redraw();
        },
        [this] {
            if (auto *connection = m_services.find<CloudflareConnection>())
                connection->clearDraft();
            go(0);
        },
        view));
    column->addSpacing(24);
    auto *footnote = new StyledText(m_l10n.accountsFootnote(), view);
    footnote->setObjectName(QStringLiteral("accountsFootnote"));
    footnote->size(12).role(&Sem::muted).wrap().lineHeight(1.5);
    column->addWidget(footnote);
    return view;
}

void AccountsTab::go(int step)
{
    m_guide = true;
    // A step past either end is held at the end: -1 becomes 0, and cfGuideSteps becomes
    // cfGuideSteps - 1.
    m_cfStep = std::clamp(step, 0, cfGuideSteps - 1);
    redraw();
}

void AccountsTab::goAws(int step)
{
    m_awsGuide = true;
    m_awsStep = std::clamp(step, 0, awsGuideSteps - 1);
    redraw();
}

void AccountsTab::check()
{
    auto *connection = m_services.find<CloudflareConnection>();
    // Spaces and line breaks around a pasted token are cut off; a token of nothing else counts as
    // empty and starts no check.
    const QString token = m_token.trimmed();
    if (!connection || token.isEmpty() || connection->checking())
        return;
    runFor(
        this, cfCheckAndLink(connection, token, m_cfAccount),
        [this](std::optional<QString> id) {
            // Not linked: the guide stays and its note says why.
            if (!id)
                return;
            // The fields are set before the single redraw() below, since viewKey() reads them
            // together: with the guide closed and the new id open, the next view is that account's
            // status page.
            m_guide = false;
            m_openCf = *id;
            m_cfAccount.reset();
            wipe(m_token);
            redraw();
        },
        lcAccountsTab(), QStringLiteral("토큰 확인 실패: "));
}

void AccountsTab::awsCheck()
{
    auto *accounts = m_services.find<AwsAccounts>();
    if (!accounts || accounts->checking())
        return;
    // This local ends with the function; linkAwsKey() takes its own copy. The third field stays
    // empty, and awsImport() turns temporary profiles away before they get here.
    const AwsCredentials credentials{m_awsKeyId, m_awsSecret, std::nullopt};
    runFor(
        this, linkAwsKey(accounts, credentials, m_awsName),
        [this](std::optional<QString> id) {
            // Not linked: the keys stay typed and the guide's note says why.
            if (!id)
                return;
            m_awsGuide = false;
            m_openAws = *id;
            m_awsName.clear();
            forgetKeys();
            redraw();
        },
        lcAccountsTab(), QStringLiteral("키 확인 실패: "));
}

void AccountsTab::awsImport()
{
    auto *source = m_services.find<AwsProfileSource>();
    if (!source)
        return;
    // Two steps, one inside the other: the profiles are read, then the person picks one. The
    // service is looked up again afterwards, as time has passed in between.
    runFor(
        this, source->readProfiles(),
        [this](std::vector<AwsProfile> profiles) {
            runFor(
                this, pickAwsProfile(this, std::move(profiles)),
                [this](std::optional<AwsProfile> profile) {
                    // Closing the picker, or choosing a profile without stored keys, with SSO or
                    // with temporary credentials, ends the import and leaves the typed fields as
                    // they were.
                    if (!profile || !profile->credentials || profile->sso || profile->temporary())
                        return;
                    if (auto *accounts = m_services.find<AwsAccounts>())
                        accounts->clearDraft();
                    m_awsKeyId = profile->credentials->accessKeyId;
                    m_awsSecret = profile->credentials->secretAccessKey;
                    // The name "default" tells nothing about the account, so it is passed on as an
                    // empty name.
                    m_awsName = profile->name == QLatin1String("default") ? QString() : profile->name;
                    // The keys are filled in before the guide is built at its last step, and the
                    // guide is up before the check starts, so a check that fails leaves the person
                    // at that step with the keys in place.
                    goAws(awsGuideSteps - 1);
                    awsCheck();
                },
                lcAccountsTab(), QStringLiteral("프로필 고르기 실패: "));
        },
        lcAccountsTab(), QStringLiteral("프로필 읽기 실패: "));
}

void AccountsTab::autoRecheck()
{
    // Returns before the time is noted, so a visit during a guide does not use up the gap.
    if (m_guide || m_awsGuide)
        return;
    const Instant now = m_clock.now();
    // With a gap of 10 s, a return 9 s after the last automatic re-check is skipped and one after
    // exactly 10 s runs. The button calls recheckAll() directly and neither obeys nor moves this
    // time.
    if (m_lastRecheck && now - *m_lastRecheck < recheckGap)
        return;
    m_lastRecheck = now;
    recheckAll();
}

void AccountsTab::recheckAll()
{
    // Each service is started on its own, so one that is missing, has no account or is already
    // checking does not hold back the other.
    if (auto *connection = m_services.find<CloudflareConnection>();
        connection && connection->connected() && !connection->checking())
        runFor(this, connection->recheckAll(), lcAccountsTab(), QStringLiteral("Cloudflare 다시 확인 실패: "));
    if (auto *accounts = m_services.find<AwsAccounts>(); accounts && accounts->connected() && !accounts->checking())
        runFor(this, accounts->recheckAll(), lcAccountsTab(), QStringLiteral("AWS 다시 확인 실패: "));
}

void AccountsTab::onAppState(Qt::ApplicationState state)
{
    // Only a change into the active state counts. m_appState starts with the application's state
    // at construction, so a repeated "active" is no return, while active, inactive, active is one.
    const bool resumed = state == Qt::ApplicationActive && m_appState != Qt::ApplicationActive;
    m_appState = state;
    if (resumed)
        autoRecheck();
}

} // namespace vt
