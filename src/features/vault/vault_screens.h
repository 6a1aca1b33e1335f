#pragma once
// The screens of the vault page and the small parts they share. Private to the page: each screen
// lives inside `VaultPage` and holds only its own state, which goes when the screen goes.

#include "app/vault/vault_session.h"
#include "ui/kit/text_link.h"

#include <QLoggingCategory>
#include <QWidget>

#include <exception>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace vt {

class AppLocalizations;
class AuthSession;
class RecoveryKeyKeeper;
class StyledText;
class TermButton;
struct TermButtonOptions;
class TermNote;
class TermStepper;
class TermTextInput;
class WindowControls;

Q_DECLARE_LOGGING_CATEGORY(lcVaultPage)

// What every screen works with: the two sessions, the catalogue and the window controls (may be
// absent). Borrowed from the root view, which outlives the page.
struct VaultScreenDeps {
    VaultSession &vault;
    AuthSession &auth;
    const AppLocalizations &l10n;
    WindowControls *controls = nullptr;
};

// A screen of the page. `accountChanged` runs when the auth session changes; screens that show the
// account update in place.
class VaultScreen : public QWidget
{
    Q_OBJECT
public:
    VaultScreen(const VaultScreenDeps &deps, QWidget *parent);
    virtual void accountChanged() {}

protected:
    // The signed-in account's e-mail; empty without an account.
    QString accountEmail() const;
    // The foot link "다른 계정으로 로그인", centred, with its space above.
    QWidget *otherAccountLink();
    void signOut();

    VaultScreenDeps m_deps;
    QVBoxLayout *m_column;
};

// Shared parts of the screens' look.
StyledText *vaultHeading(const QString &text, QWidget *parent);
StyledText *vaultBody(const QString &text, QWidget *parent);
// A button with an object name, as the tests find it.
TermButton *namedButton(const QString &name, const QString &label, const TermButtonOptions &options, QWidget *parent);
// A form's foot row: the way back on the left, the way on at the right.
QHBoxLayout *buttonRow(QWidget *back, QWidget *forward);
// Limits `field` to one group of four, blanks around it allowed (they are trimmed away), 160 wide.
void makeLastGroupField(TermTextInput *field);
// A standing error note with a warning icon.
TermNote *vaultWarning(const QString &text, QWidget *parent);

// An error note with its space above, there only while it has a text.
class NoteSlot : public QWidget
{
    Q_OBJECT
public:
    explicit NoteSlot(QWidget *parent, int spaceAbove = 12);
    // Shows the note with `text`; an empty text hides the slot.
    void setText(const QString &text);
    TermNote *note() const { return m_note; }

private:
    TermNote *m_note;
};

// "보관함을 여는 중이에요…" beside a spinner, centred.
class WaitingRow : public QWidget
{
    Q_OBJECT
public:
    WaitingRow(const AppLocalizations &l10n, QWidget *parent = nullptr);
};

// Creating a vault: draws a draft, lets the person keep its recovery key, then asks for the key's
// last group before it creates the vault. The draft (recovery key and vault key) lives exactly as
// long as this screen.
class CreateVaultScreen : public VaultScreen
{
    Q_OBJECT
public:
    CreateVaultScreen(const VaultScreenDeps &deps, QWidget *parent);
    ~CreateVaultScreen() override;

    bool hasDraft() const { return m_draft.has_value(); }
    bool isKept() const { return m_kept; }
    bool isConfirming() const { return m_confirming; }
    std::optional<RecoveryKey> recoveryKey() const;

    void setConfirming(bool confirming);
    void create();

private:
    void draftArrived(VaultDraft draft);
    void createFailed(std::exception_ptr failure);
    void refresh();

    std::optional<VaultDraft> m_draft;
    bool m_kept = false;
    bool m_confirming = false;
    bool m_wrong = false;
    bool m_busy = false;
    std::exception_ptr m_failure;

    WaitingRow *m_waiting = nullptr;
    TermStepper *m_steps = nullptr;
    QWidget *m_keepStep = nullptr;
    QWidget *m_confirmStep = nullptr;
    TermButton *m_keptButton = nullptr;
    StyledText *m_keptHint = nullptr;
    TermTextInput *m_lastGroup = nullptr;
    NoteSlot *m_wrongNote = nullptr;
    NoteSlot *m_failureNote = nullptr;
    TermButton *m_back = nullptr;
    TermButton *m_createButton = nullptr;
};

// The open screen: the recovery key typed or loaded from a file.
class OpenVaultScreen : public QWidget
{
    Q_OBJECT
public:
    OpenVaultScreen(const VaultScreenDeps &deps, QWidget *parent);

    void open();
    void loadFile();
    // Reads a chosen file and opens with the first key in it.
    void loadFrom(const QString &path);
    void accountChanged();

Q_SIGNALS:
    void lostKey();

private:
    void refresh();

    VaultScreenDeps m_deps;
    std::optional<QString> m_error;
    bool m_busy = false;

    StyledText *m_body;
    TermTextInput *m_input;
    NoteSlot *m_errorNote;
    TermButton *m_loadButton;
    TermButton *m_openButton;
    TextLink *m_lostLink;
};

// The reset screen: what a reset destroys, then, once armed, the e-mail typed back.
class ResetVaultScreen : public QWidget
{
    Q_OBJECT
public:
    ResetVaultScreen(const VaultScreenDeps &deps, QWidget *parent);

    void arm();
    void reset();
    void accountChanged();

Q_SIGNALS:
    void back();

private:
    bool emailMatches() const;
    void refresh();

    VaultScreenDeps m_deps;
    bool m_armed = false;
    bool m_busy = false;
    std::exception_ptr m_failure;

    QWidget *m_idleButtons;
    QWidget *m_confirm;
    TermTextInput *m_email = nullptr;
    NoteSlot *m_failureNote = nullptr;
    TermButton *m_cancel = nullptr;
    TermButton *m_resetButton = nullptr;
};

// The recovery flow: the open screen, or the reset screen in its place. Starts on the open screen.
class RecoveryFlow : public VaultScreen
{
    Q_OBJECT
public:
    RecoveryFlow(const VaultScreenDeps &deps, QWidget *parent);

    bool isResetting() const { return m_reset != nullptr; }
    void setResetting(bool resetting);
    void accountChanged() override;

private:
    OpenVaultScreen *m_open = nullptr;
    ResetVaultScreen *m_reset = nullptr;
    QVBoxLayout *m_slot = nullptr;
    QWidget *m_foot = nullptr;
};

// The service could not be reached and nothing here opens the vault: try again or sign out.
class UnavailableScreen : public VaultScreen
{
    Q_OBJECT
public:
    UnavailableScreen(const VaultScreenDeps &deps, QWidget *parent);
    void accountChanged() override;
    void retry();

private:
    TermButton *m_retry;
};

// The waiting row as a screen.
class WaitingScreen : public VaultScreen
{
    Q_OBJECT
public:
    WaitingScreen(const VaultScreenDeps &deps, QWidget *parent);
};

} // namespace vt
