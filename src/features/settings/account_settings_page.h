#pragma once

#include "features/shell/shell_context.h"

#include <QWidget>

namespace vt {

class DevicesPanel;
class StyledText;
class TermButton;

// The account and sync settings: who is signed in (with the account's management page in the
// browser and the sign-out after a confirmation), how sync fares with its counts and conflicts,
// and the account's devices. Follows the session and the sync sources in place. UI thread.
class AccountSettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 760;

    explicit AccountSettingsPage(const ShellContext &context, QWidget *parent = nullptr);

    StyledText *emailValue() const { return m_email; }
    StyledText *displayNameValue() const { return m_displayName; }
    // Null without a link opener.
    TermButton *manageButton() const { return m_manage; }
    TermButton *logoutButton() const { return m_logout; }
    StyledText *syncLabel() const { return m_syncLabel; }
    StyledText *pendingText() const { return m_pending; }
    QWidget *conflictBox() const { return m_conflicts; }
    DevicesPanel *devices() const { return m_devices; }

    // The sign-out: asks first (naming the sessions that will close), then signs out.
    void logout();

private:
    void refresh();

    const ShellContext &m_context;
    StyledText *m_email;
    QWidget *m_displayNameRow;
    StyledText *m_displayName;
    TermButton *m_manage = nullptr;
    TermButton *m_logout;
    QWidget *m_syncDot;
    StyledText *m_syncLabel;
    QWidget *m_pendingSlot;
    StyledText *m_pending;
    QWidget *m_conflicts;
    StyledText *m_conflictText;
    DevicesPanel *m_devices;
};

} // namespace vt
