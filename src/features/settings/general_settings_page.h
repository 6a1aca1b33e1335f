#pragma once

#include "domain/models/settings_choices.h"
#include "features/shell/shell_context.h"

#include <QPointer>
#include <QWidget>

namespace vt {

class AppLocalizations;
class AppSettings;
class AppUpdater;
class MenuBar;
class StyledText;
class NotifyOffNote;
class TermButton;
class TermSwitch;
template<typename T>
class TermSegmented;

// The general settings: the look, the language, the three notification switches (with the note
// when notifications are off), the start screen, what closing the window does (staying in the tray
// only while the menu bar reports a system tray; else a hint says why) and, with an updater, the
// version and a manual update check. Every choice goes to `AppSettings`; the controls
// show what it then holds (it notifies, and the page updates in place). Borrows the context's
// services; UI thread.
class GeneralSettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 620;
    static constexpr int groupSpace = 22;

    explicit GeneralSettingsPage(const ShellContext &context, QWidget *parent = nullptr);

    TermSegmented<ThemeMode> *themeControl() const { return m_theme; }
    TermSwitch *notifySwitch(int index) const { return m_notify[index]; }
    TermSegmented<StartScreen> *startControl() const { return m_start; }
    TermSegmented<WindowCloseAction> *closeControl() const { return m_close; }
    StyledText *closeHint() const { return m_closeHint; }
    NotifyOffNote *notifyNote() const { return m_note; }
    // Null without an updater.
    TermButton *updateButton() const { return m_update; }

private:
    void refresh();

    QPointer<AppSettings> m_settings;
    QPointer<MenuBar> m_menuBar;
    const AppLocalizations &m_l10n;
    TermSegmented<ThemeMode> *m_theme;
    TermSwitch *m_notify[3];
    NotifyOffNote *m_note;
    TermSegmented<StartScreen> *m_start;
    TermSegmented<WindowCloseAction> *m_close;
    StyledText *m_closeHint;
    TermButton *m_update = nullptr;
};

} // namespace vt
