/*
 * Keeps one vault screen on display that fits the vault session's status. Each change of the
 * session runs follow(), which maps the status to a screen kind and builds a new screen only when
 * the kind differs. Account changes take another path: they go to the current screen, which
 * updates in place.
 */
#include "features/vault/vault_page.h"

#include "app/auth/auth_session.h"
#include "app/core/services.h"
#include "app/vault/vault_session.h"
#include "domain/ports/window_controls.h"
#include "features/vault/vault_screens.h"

#include <QVBoxLayout>

namespace vt {

namespace {

// Checking, locked and open share the waiting screen, so moving between these three keeps the same
// widget. The switch has no default, which lets the compiler warn when a new status isn't handled.
VaultPage::Screen screenFor(VaultStatus status)
{
    switch (status) {
    case VaultStatus::needsCreate:
        return VaultPage::Screen::create;
    case VaultStatus::needsRecovery:
        return VaultPage::Screen::recovery;
    case VaultStatus::unavailable:
        return VaultPage::Screen::unavailable;
    case VaultStatus::checking:
    case VaultStatus::locked:
    case VaultStatus::open:
        break;
    }
    return VaultPage::Screen::waiting;
}

} // namespace

VaultPage::VaultPage(VaultSession &vault, AuthSession &auth, const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_vault(vault)
    , m_auth(auth)
    , m_context(context)
{
    setObjectName(QStringLiteral("vaultPage"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    connect(&vault, &VaultSession::changed, this, &VaultPage::follow);
    connect(&auth, &AuthSession::changed, this, [this] {
        if (m_current)
            m_current->accountChanged();
    });
    // Builds the first screen from the status as it is now, without waiting for a signal.
    follow();
}

VaultScreen *VaultPage::currentScreen() const
{
    return m_current.data();
}

int VaultPage::widthOf(Screen screen)
{
    switch (screen) {
    case Screen::create:
        return 520;
    case Screen::recovery:
        return 540;
    case Screen::unavailable:
        return 460;
    case Screen::waiting:
        break;
    }
    return 400;
}

void VaultPage::follow()
{
    const Screen next = screenFor(m_vault.status());
    // m_screen starts as waiting before any screen exists, so comparing kinds alone would leave
    // the page empty when the first status maps to waiting.
    if (m_current && next == m_screen)
        return;
    if (m_current) {
        // The old screen may be inside one of its own callbacks (a create answered "exists").
        m_column->removeWidget(m_current);
        m_current->hide();
        m_current->deleteLater();
    }
    const VaultScreenDeps deps{m_vault, m_auth, m_context.l10n, m_context.services.find<WindowControls>()};
    // Must be worked out before m_screen and m_current are overwritten. Going from recovery to
    // waiting announces 400 after 540; the first screen announces nothing, and its width is read
    // through contentWidth().
    const bool widthChanges = m_current && widthOf(next) != widthOf(m_screen);
    m_screen = next;
    switch (next) {
    case Screen::create:
        m_current = new CreateVaultScreen(deps, this);
        break;
    case Screen::recovery:
        m_current = new RecoveryFlow(deps, this);
        break;
    case Screen::unavailable:
        m_current = new UnavailableScreen(deps, this);
        break;
    case Screen::waiting:
        m_current = new WaitingScreen(deps, this);
        break;
    }
    m_column->addWidget(m_current);
    if (widthChanges)
        Q_EMIT contentWidthChanged(widthOf(next));
}

} // namespace vt
