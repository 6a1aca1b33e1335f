/*
 * Provides the parts that the vault screens share, and the two simplest screens: waiting, and
 * service unreachable. VaultScreen gives its subclasses a column without margins, the dependencies
 * and a ready-made sign-out link, and they add their own widgets to that column. Sign-out and
 * retry run detached with a log category, and their visible result comes through the sessions: the
 * router or VaultPage then replaces the screen.
 */
#include "features/vault/vault_screens.h"

#include "app/auth/auth_session.h"
#include "domain/async/detached.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcVaultPage, "vt.features.vault")

// --- shared parts ---

StyledText *vaultHeading(const QString &text, QWidget *parent)
{
    auto *heading = new StyledText(text, parent);
    heading->setObjectName(QStringLiteral("vaultHeading"));
    heading->size(24).weight(700).lineHeight(1.25).wrap();
    return heading;
}

StyledText *vaultBody(const QString &text, QWidget *parent)
{
    auto *body = new StyledText(text, parent);
    body->size(14).role(&Sem::textSub).lineHeight(1.6).wrap();
    return body;
}

TermButton *namedButton(const QString &name, const QString &label, const TermButtonOptions &options, QWidget *parent)
{
    auto *button = new TermButton(label, options, parent);
    button->setObjectName(name);
    return button;
}

// The stretch pushes the two widgets to opposite edges. The returned row has no parent yet, so the
// caller must add it to a layout or set it on a widget.
QHBoxLayout *buttonRow(QWidget *back, QWidget *forward)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(back);
    row->addStretch(1);
    row->addWidget(forward);
    return row;
}

void makeLastGroupField(TermTextInput *field)
{
    // Lets through up to four non-blank characters with blanks around them: " AB12 " passes, a
    // fifth character as in "ABCDE" is refused, and so is "AB CD". The validator matches the whole
    // text, so the pattern needs no anchors. It limits the shape only, not which characters belong
    // to a key.
    field->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\S{0,4}\\s*")), field));
    field->setFixedWidth(160);
}

TermNote *vaultWarning(const QString &text, QWidget *parent)
{
    return new TermNote(text, TermNoteKind::error, shellIcon(ShellIcon::warning), parent);
}

// The space above the note is part of the slot's own margin, so hiding the slot removes the gap
// along with the note. It starts hidden, as there is no error yet.
NoteSlot::NoteSlot(QWidget *parent, int spaceAbove)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, spaceAbove, 0, 0);
    m_note = new TermNote(QString(), TermNoteKind::error, QIcon(), this);
    m_note->setObjectName(QStringLiteral("vaultError"));
    column->addWidget(m_note);
    hide();
}

// An empty text hides the slot, so callers clear an error by passing an empty string.
void NoteSlot::setText(const QString &text)
{
    m_note->setText(text);
    setVisible(!text.isEmpty());
}

// --- WaitingRow ---

WaitingRow::WaitingRow(const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vaultWaiting"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(10);
    // This stretch and the one at the end take up the spare width equally and keep the spinner and
    // its text centred.
    row->addStretch(1);
    row->addWidget(new ProgressSpinner(16, this, true));
    auto *text = new StyledText(l10n.vaultChecking(), this);
    text->size(14).role(&Sem::muted);
    row->addWidget(text);
    row->addStretch(1);
}

// --- VaultScreen ---

VaultScreen::VaultScreen(const VaultScreenDeps &deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

// The account's username serves as its e-mail here; the result is empty when nobody is signed in.
QString VaultScreen::accountEmail() const
{
    const auto &account = m_deps.auth.account();
    return account ? account->username : QString();
}

// Only builds the link in a centred row; the caller has to add the returned widget to its own
// layout. The 28 pixels above it are part of the widget, so hiding it, as RecoveryFlow does while
// resetting, also removes the gap.
QWidget *VaultScreen::otherAccountLink()
{
    auto *foot = new QWidget(this);
    auto *row = new QHBoxLayout(foot);
    row->setContentsMargins(0, 28, 0, 0);
    row->addStretch(1);
    auto *link = new TextLink(m_deps.l10n.vaultOtherAccount(), foot);
    link->setObjectName(QStringLiteral("vaultOtherAccount"));
    connect(link, &QAbstractButton::clicked, this, [this] { signOut(); });
    row->addWidget(link);
    row->addStretch(1);
    return foot;
}

// The screen changes nothing itself and shows no message if the logout fails; that goes to the
// log.
void VaultScreen::signOut()
{
    // The router shows the login page once the session has gone; the vault locks with it.
    detach(m_deps.auth.logout(), lcVaultPage(), QStringLiteral("로그아웃 실패: "));
}

// --- WaitingScreen ---

WaitingScreen::WaitingScreen(const VaultScreenDeps &deps, QWidget *parent)
    : VaultScreen(deps, parent)
{
    setObjectName(QStringLiteral("vaultWaitingScreen"));
    m_column->addWidget(new WaitingRow(deps.l10n, this));
}

// --- UnavailableScreen ---

UnavailableScreen::UnavailableScreen(const VaultScreenDeps &deps, QWidget *parent)
    : VaultScreen(deps, parent)
{
    setObjectName(QStringLiteral("vaultUnavailable"));
    auto *note = new TermNote(deps.l10n.vaultUnreachable(), TermNoteKind::warn, shellIcon(ShellIcon::warning), this);
    note->setObjectName(QStringLiteral("vaultWarn"));
    m_column->addWidget(note);
    m_column->addSpacing(20);
    m_retry = new TermButton(deps.l10n.vaultRetry(), {.primary = true, .wide = true}, this);
    m_retry->setObjectName(QStringLiteral("vaultRetry"));
    m_column->addWidget(m_retry);
    m_column->addWidget(otherAccountLink());
    // The retry button was made without a handler; this call gives it one if an account is
    // present, so it must follow the button's creation.
    accountChanged();
}

// Without an account there is nothing to check, so the button loses its handler until someone is
// signed in again.
void UnavailableScreen::accountChanged()
{
    m_retry->setOnPressed(m_deps.auth.account() ? std::function<void()>([this] { retry(); }) : nullptr);
}

void UnavailableScreen::retry()
{
    // The account is read again at the press, since it may have gone after the handler was set.
    const std::optional<Account> account = m_deps.auth.account();
    if (!account)
        return;
    // The check turns the status to "checking" at once, so this screen gives way to the waiting row.
    detach(m_deps.vault.check(*account), lcVaultPage(), QStringLiteral("금고 확인 실패: "));
}

} // namespace vt
