/*
 * Builds the general settings as one scrolling column and keeps its controls in step with the
 * stored settings. Data runs in a circle: a control's handler writes to AppSettings, the watch set
 * up at the end of the constructor calls refresh(), and refresh() puts the stored values back into
 * the controls. The choices for closing the window also depend on the tray, so a change in tray
 * availability calls refresh() too. Settings and menu bar may both be absent; the controls then
 * still appear, with default values.
 */
#include "features/settings/general_settings_page.h"

#include "app/core/services.h"
#include "app/settings/app_settings.h"
#include "domain/async/detached.h"
#include "domain/build_config.h"
#include "domain/ports/app_updater.h"
#include "domain/ports/menu_bar.h"
#include "features/settings/settings_layout.h"
#include "features/shell/notify_off_note.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"
#include "ui/kit/column.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_label.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_switch.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vt {

// Creates every control before the first refresh(), which uses the close control and its hint
// without a null check.
GeneralSettingsPage::GeneralSettingsPage(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_settings(context.services.find<AppSettings>())
    , m_menuBar(context.services.find<MenuBar>())
    , m_l10n(context.l10n)
{
    setObjectName(QStringLiteral("generalSettings"));
    const AppLocalizations &l10n = context.l10n;
    auto *content = new QWidget;
    auto *column = tightColumn(content);
    // Starts a group. The gap goes above the label, so the first group passes true to avoid a gap
    // at the top of the column.
    const auto label = [&](const QString &text, bool first = false) {
        if (!first)
            column->addSpacing(groupSpace);
        column->addWidget(new TermLabel(text, content));
    };
    // The handlers copy this guarded pointer instead of capturing the page. It turns null when the
    // settings object is destroyed, and a later choice is then ignored.
    QPointer<AppSettings> settings = m_settings;

    label(l10n.settingsThemeLabel(), true);
    // The value given here is only a starting point; refresh() replaces it with the stored mode,
    // and it stays when there are no settings.
    m_theme = new TermSegmented<ThemeMode>(
        ThemeMode::system,
        {{ThemeMode::dark, l10n.valueThemeDark()},
         {ThemeMode::light, l10n.valueThemeLight()},
         {ThemeMode::system, l10n.valueThemeSystem()}},
        [settings](const ThemeMode &mode) {
            if (settings)
                settings->setThemeMode(mode);
        },
        false, content);
    m_theme->setObjectName(QStringLiteral("settingsTheme"));
    column->addWidget(m_theme, 0, Qt::AlignLeft);

    label(l10n.settingsLanguageLabel());
    auto *language = new StyledText(l10n.settingsLanguageKorean(), content);
    language->size(14);
    column->addWidget(language);
    column->addSpacing(2);
    column->addWidget(settingsHint(l10n.settingsLanguageHint(), content));

    label(l10n.settingsNotifyLabel());
    const QString notifyLabels[3] = {l10n.settingsNotifyWork(), l10n.settingsNotifyPerson(),
                                     l10n.settingsNotifyEnding()};
    // The index has one meaning throughout: 0 is the work request, 1 the person needed, 2 the work
    // ending. The labels, the starting value, the handler and refresh() all rely on this order, so
    // change them together.
    for (int i = 0; i < 3; ++i) {
        // Built showing the stored value, so nothing moves when the page opens.
        const NotifyPrefs prefs = settings ? settings->notify() : NotifyPrefs();
        m_notify[i] = new TermSwitch(
            i == 0 ? prefs.workRequest() : i == 1 ? prefs.personNeeded() : prefs.workEnding(),
            [settings, i](bool on) {
                if (!settings)
                    return;
                // Read at the moment of the switch, not taken from the `prefs` seen while
                // building, which may be out of date. Only the field for this index is filled in,
                // so turning off switch 0 and then switch 2 keeps the first change.
                const NotifyPrefs &now = settings->notify();
                NotifyPrefs::Changes change;
                (i == 0 ? change.workRequest : i == 1 ? change.personNeeded : change.workEnding) = on;
                settings->setNotify(now.copyWith(change));
            },
            notifyLabels[i], content);
        m_notify[i]->setObjectName(QStringLiteral("settingsNotify%1").arg(i));
        column->addWidget(m_notify[i], 0, Qt::AlignLeft);
    }
    column->addSpacing(6);
    column->addWidget(settingsHint(l10n.settingsNotifyHint(), content));
    m_note = new NotifyOffNote(context, 10, 0, content);
    column->addWidget(m_note);

    label(l10n.settingsStartLabel());
    m_start = new TermSegmented<StartScreen>(
        StartScreen::automatic,
        {{StartScreen::automatic, l10n.settingsStartAuto()},
         {StartScreen::dashboard, l10n.settingsStartDashboard()},
         {StartScreen::terminal, l10n.settingsStartTerminal()}},
        [settings](const StartScreen &screen) {
            if (settings)
                settings->setStartScreen(screen);
        },
        false, content);
    m_start->setObjectName(QStringLiteral("settingsStart"));
    column->addWidget(m_start, 0, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(settingsHint(l10n.settingsStartHint(), content));

    label(l10n.settingsCloseLabel());
    // Built without options because they depend on the tray; refresh() fills them in before the
    // page is first shown.
    m_close = new TermSegmented<WindowCloseAction>(
        WindowCloseAction::ask, {},
        [settings](const WindowCloseAction &action) {
            if (settings)
                settings->setCloseAction(action);
        },
        false, content);
    m_close->setObjectName(QStringLiteral("settingsClose"));
    column->addWidget(m_close, 0, Qt::AlignLeft);
    column->addSpacing(4);
    m_closeHint = settingsHint(QString(), content);
    m_closeHint->setObjectName(QStringLiteral("settingsCloseHint"));
    column->addWidget(m_closeHint);
    // Hiding is offered while a system tray can bring the window back.
    if (m_menuBar)
        connect(m_menuBar, &MenuBar::trayAvailabilityChanged, this, [this] { refresh(); });

    // Without an updater the whole group is left out and m_update stays null. The button's handler
    // holds the plain pointer, so the updater has to outlive the button.
    if (AppUpdater *updater = context.services.find<AppUpdater>()) {
        label(l10n.settingsVersionLabel());
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *version = new StyledText(QString::fromLatin1(buildconfig::appVersion), content);
        version->setObjectName(QStringLiteral("settingsVersion"));
        version->size(14);
        row->addWidget(version);
        m_update = new TermButton(l10n.settingsCheckUpdate(),
                                  {.onPressed =
                                       [this, updater] {
                                           runFor(this, updater->checkNow(), lcShell(),
                                                  QStringLiteral("업데이트 확인 못 함: "));
                                       }},
                                  content);
        m_update->setObjectName(QStringLiteral("settingsCheckUpdate"));
        row->addWidget(m_update);
        row->addStretch(1);
        column->addLayout(row);
        column->addSpacing(4);
        column->addWidget(settingsHint(l10n.settingsUpdateHint(), content));
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(settingsColumn(content, maxWidth, this));

    // Set up after the controls exist, since refresh() touches them. The direct call that follows
    // gives the first values without waiting for a change.
    context.services.watch<AppSettings>(this, [this] { refresh(); });
    refresh();
}

// Sets everything that can change while the page is open. The tray part comes before the check for
// settings, because the close options and their hint are needed even when nothing is stored.
void GeneralSettingsPage::refresh()
{
    // A missing menu bar counts as having no tray.
    const bool tray = m_menuBar && m_menuBar->trayAvailable();
    QList<std::pair<WindowCloseAction, QString>> closeOptions;
    closeOptions.emplaceBack(WindowCloseAction::ask, m_l10n.settingsCloseAsk());
    if (tray)
        closeOptions.emplaceBack(WindowCloseAction::keep, m_l10n.settingsCloseKeep());
    closeOptions.emplaceBack(WindowCloseAction::quit, m_l10n.settingsCloseQuit());
    // The options go in before setValue() below, so that the value to select is already among
    // them. With a tray they are ask, keep and quit; without one, ask and quit.
    m_close->setOptions(closeOptions);
    m_closeHint->setText(tray ? platformKeys(m_l10n.settingsCloseHint()) : m_l10n.settingsCloseNoTrayHint());
    if (!m_settings)
        return;
    m_theme->setValue(m_settings->themeMode());
    const NotifyPrefs &notify = m_settings->notify();
    m_notify[0]->setValue(notify.workRequest());
    m_notify[1]->setValue(notify.personNeeded());
    m_notify[2]->setValue(notify.workEnding());
    m_start->setValue(m_settings->startScreen());
    // A stored "keep" acts as "ask" without a tray (the close guard asks), and shows so.
    const WindowCloseAction close = m_settings->closeAction();
    // Only the displayed value is swapped. With "keep" stored, losing the tray shows "ask", and
    // when the tray returns the next refresh() shows "keep" again, as long as that is still what
    // is stored.
    m_close->setValue(close == WindowCloseAction::keep && !tray ? WindowCloseAction::ask : close);
}

} // namespace vt
