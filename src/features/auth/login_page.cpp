/*
 * Builds the sign-in page once and afterwards only changes the visibility, labels and texts of the
 * widgets it has. What they show comes from two places: the auth session, read afresh in
 * refresh(), and m_failure, which the page keeps itself. The session's changed signal,
 * setFailure() and signIn() all lead to refresh(). signIn() clears the old failure, starts the
 * session's coroutine and turns a thrown error into the next failure text.
 */
#include "features/auth/login_page.h"

#include "app/auth/auth_session.h"
#include "domain/async/detached.h"
#include "domain/models/sign_in_cancelled.h"
#include "domain/ports/secure_storage.h"
#include "features/auth/failure_text.h"
#include "l10n/app_localizations.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vt {

namespace {

// `child` with `below` points of space under it, shown and hidden as one.
QWidget *withSpaceBelow(QWidget *child, int below, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    // The space is a margin inside the box, so hiding the box removes it too; a spacing item in
    // the page's column would stay behind as a gap.
    layout->setContentsMargins(0, 0, 0, below);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

} // namespace

AuthBrand::AuthBrand(const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("authBrand"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new StyledText(l10n.loginTitle(), this);
    title->size(27).weight(700).lineHeight(1.2).wrap();
    auto *subtitle = new StyledText(l10n.loginSubtitle(), this);
    subtitle->size(14).role(&Sem::faint).wrap();
    column->addWidget(title);
    column->addWidget(subtitle);
}

LoginPage::LoginPage(AuthSession &auth, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("loginPage"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new AuthBrand(l10n, this));
    column->addSpacing(28);

    m_ended = new TermNote(l10n.loginSessionEnded(), TermNoteKind::warn, {}, this);
    m_ended->setObjectName(QStringLiteral("loginEndedNote"));
    m_endedBox = withSpaceBelow(m_ended, 16, this);
    column->addWidget(m_endedBox);
    // Starts without text; refresh() copies m_failure into it.
    m_failed = new TermNote(QString(), TermNoteKind::error, {}, this);
    m_failed->setObjectName(QStringLiteral("loginFailureNote"));
    m_failedBox = withSpaceBelow(m_failed, 16, this);
    column->addWidget(m_failedBox);

    m_signIn = new TermButton(l10n.loginWithBrowser(),
                              {.onPressed = [this] { signIn(); }, .primary = true, .wide = true}, this);
    m_signIn->setObjectName(QStringLiteral("loginSignIn"));
    column->addWidget(m_signIn);

    m_waiting = new StyledText(l10n.loginWaiting(), this);
    m_waiting->size(13).role(&Sem::muted).lineHeight(1.5).wrap().align(Qt::AlignHCenter | Qt::AlignTop);
    m_waiting->setObjectName(QStringLiteral("loginWaiting"));
    column->addSpacing(16);
    column->addWidget(m_waiting);

    // Without a browser: the address to open by hand, while the sign-in keeps waiting for it.
    m_manualBox = new QWidget(this);
    m_manualBox->setObjectName(QStringLiteral("loginManual"));
    auto *manual = new QVBoxLayout(m_manualBox);
    manual->setContentsMargins(0, 12, 0, 0);
    manual->setSpacing(8);
    auto *manualNote = new TermNote(l10n.loginBrowserFailed(), TermNoteKind::warn, {}, m_manualBox);
    manualNote->setObjectName(QStringLiteral("loginBrowserFailed"));
    manual->addWidget(manualNote);
    auto *addressRow = new QHBoxLayout();
    addressRow->setContentsMargins(0, 0, 0, 0);
    addressRow->setSpacing(8);
    m_address = new TermTextInput({.keyboardType = TermKeyboardType::url}, m_manualBox);
    m_address->setObjectName(QStringLiteral("loginAddress"));
    // Read-only text can still be selected, so the address can also be copied by hand.
    m_address->lineEdit()->setReadOnly(true);
    m_address->lineEdit()->setAccessibleName(l10n.loginAddressLabel());
    addressRow->addWidget(m_address, 1);
    m_copy = new TermButton(l10n.loginAddressCopy(), {.onPressed = [this] { copyAddress(); }}, m_manualBox);
    m_copy->setObjectName(QStringLiteral("loginAddressCopy"));
    addressRow->addWidget(m_copy);
    manual->addLayout(addressRow);
    column->addWidget(m_manualBox);

    // Only asks the session to stop. The page follows when the session reports back, through
    // changed or the failure handler in signIn().
    m_cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { m_auth.cancelSignIn(); }}, this);
    m_cancel->setObjectName(QStringLiteral("loginCancel"));
    auto *cancelRow = new QHBoxLayout();
    cancelRow->setContentsMargins(0, 8, 0, 0);
    cancelRow->addStretch();
    cancelRow->addWidget(m_cancel);
    cancelRow->addStretch();
    column->addLayout(cancelRow);

    column->addSpacing(24);
    auto *footnote = new StyledText(l10n.loginFootnote(), this);
    footnote->size(12).role(&Sem::faint).lineHeight(1.5).wrap().align(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(footnote);

    connect(&m_auth, &AuthSession::changed, this, &LoginPage::refresh);
    // Must stay after the widgets are built: refresh() dereferences them, and the members have no
    // value until the lines above set them.
    refresh();
}

void LoginPage::signIn()
{
    // Asks the session rather than a flag of the page, so a sign-in begun before this page was
    // built counts too.
    if (m_auth.signingIn())
        return;
    // Clearing first also lets the same error show twice in a row, since setFailure() ignores a
    // text equal to the one it holds.
    setFailure(std::nullopt);
    runFor(
        this, m_auth.signIn(), [] {},
        [this](std::exception_ptr failure) {
            // The type is told by rethrowing. The same pointer then goes to failureText(), which
            // rethrows it once more to find the words.
            try {
                std::rethrow_exception(failure);
            } catch (const SignInCancelled &cancelled) {
                // The person's own cancel, or a refusal in the browser, is not a failure to show.
                if (cancelled.timedOut)
                    setFailure(failureText(m_l10n, failure));
            } catch (const SecureStorageError &) {
                // Waiting will not help here: the session has nowhere to be kept.
                setFailure(m_l10n.loginKeyringNeeded());
            } catch (...) {
                setFailure(failureText(m_l10n, failure));
            }
        });
    // The session announces that it is signing in; the button turns busy at once either way.
    refresh();
}

void LoginPage::copyAddress()
{
    // Taken from the session again, which may have no address by now. The encoding is the one
    // refresh() uses, so the clipboard matches the field.
    const std::optional<QUrl> &address = m_auth.manualAddress();
    if (!address)
        return;
    QGuiApplication::clipboard()->setText(address->toString(QUrl::FullyEncoded));
    // Stays until refresh() sees a different address.
    m_copy->setLabel(m_l10n.loginAddressCopied());
}

void LoginPage::setFailure(std::optional<QString> text)
{
    if (m_failure == text)
        return;
    m_failure = std::move(text);
    refresh();
}

void LoginPage::refresh()
{
    const bool signingIn = m_auth.signingIn();
    m_endedBox->setVisible(m_auth.endReason().has_value());
    m_failedBox->setVisible(m_failure.has_value());
    if (m_failure)
        m_failed->setText(*m_failure);
    m_signIn->setBusy(signingIn);
    m_waiting->setVisible(signingIn);
    m_cancel->setVisible(signingIn);
    const std::optional<QUrl> &address = m_auth.manualAddress();
    // An address counts only while a sign-in runs; otherwise the text is empty, which hides the
    // box at the end.
    const QString addressText = signingIn && address ? address->toString(QUrl::FullyEncoded) : QString();
    // The session can announce changes while the address stays the same. Writing only a different
    // text keeps a selection made in the field and keeps the "copied" label; a new address, or the
    // empty text once the sign-in is over, brings the "copy" label back.
    if (m_address->text() != addressText) {
        m_address->setText(addressText);
        // Setting the text leaves the cursor at the end, which would scroll a long address to its
        // tail; position 0 shows its beginning.
        m_address->lineEdit()->setCursorPosition(0);
        m_copy->setLabel(m_l10n.loginAddressCopy());
    }
    m_manualBox->setVisible(!addressText.isEmpty());
}

} // namespace vt
