#pragma once

#include "features/shell/shell_context.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace vt {

class AuthSession;
class VaultScreen;
class VaultSession;

// The page at "/vault": shown while someone is signed in and the vault is not open. Follows the
// vault session and shows one screen for its status — creating a vault, the recovery flow (open
// with the recovery key, or reset), the unreachable-service screen, or a waiting row. A screen
// stays, updating in place, while the status keeps asking for it; another status replaces it with
// a new one, whose state starts afresh. Each screen asks the auth shell for its own content width.
// Borrows both sessions from the root view; UI thread.
class VaultPage : public QWidget
{
    Q_OBJECT
public:
    enum class Screen { waiting, create, recovery, unavailable };

    VaultPage(VaultSession &vault, AuthSession &auth, const ShellContext &context, QWidget *parent = nullptr);

    Screen screen() const { return m_screen; }
    VaultScreen *currentScreen() const;
    int contentWidth() const { return widthOf(m_screen); }
    static int widthOf(Screen screen);

Q_SIGNALS:
    void contentWidthChanged(int width);

private:
    void follow();

    VaultSession &m_vault;
    AuthSession &m_auth;
    const ShellContext &m_context;
    QVBoxLayout *m_column;
    Screen m_screen = Screen::waiting;
    QPointer<VaultScreen> m_current;
};

} // namespace vt
