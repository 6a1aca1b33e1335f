/*
 * Lets a signed-in person past a locked vault, either by opening it with the recovery key or by
 * resetting it once the account's name has been typed back. Both screens keep their state in
 * members such as the busy flag and the last error, and refresh() copies that state into the
 * widgets, so handlers change the members first and call refresh() after. Vault calls go through
 * runFor, whose callbacks clear the busy flag and refresh again. RecoveryFlow places one of the
 * two screens in its slot and swaps them on the lostKey and back signals.
 */
#include "app/auth/auth_session.h"
#include "domain/async/detached.h"
#include "features/auth/failure_text.h"
#include "features/shell/shell_icons.h"
#include "features/vault/vault_screens.h"
#include "l10n/app_localizations.h"
#include "ui/kit/file_panel.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"

#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vt {

namespace {

// A recovery file is a few hundred bytes; a key further into a larger file is not looked for.
constexpr qint64 kKeyFileReadLimit = 1 << 20;

// With margins and spacing at zero, the gaps come only from the addSpacing calls of the caller.
// The layout installs itself on the widget, so a widget may go through here only once.
QVBoxLayout *plainColumn(QWidget *widget)
{
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace

// --- OpenVaultScreen ---

OpenVaultScreen::OpenVaultScreen(const VaultScreenDeps &deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("vaultOpen"));
    const AppLocalizations &l10n = deps.l10n;
    QVBoxLayout *column = plainColumn(this);
    column->addWidget(vaultHeading(l10n.vaultOpenTitle(), this));
    column->addSpacing(10);
    m_body = vaultBody(QString(), this);
    m_body->setObjectName(QStringLiteral("vaultOpenBody"));
    column->addWidget(m_body);
    column->addSpacing(20);
    // Submitting the field calls open() directly, whatever state the button is in, so open() has
    // to cope with an empty field and a running request by itself.
    m_input = new TermTextInput(
        {.hint = l10n.vaultKeyHint(), .autofocus = true, .onSubmitted = [this](const QString &) { open(); }}, this);
    m_input->setObjectName(QStringLiteral("vaultKeyInput"));
    // Typing re-evaluates whether the open button may be pressed. It does not clear an earlier
    // error: that stays in m_error until open() or loadFrom() replaces it.
    connect(m_input, &TermTextInput::textChanged, this, [this] { refresh(); });
    column->addWidget(m_input);
    m_errorNote = new NoteSlot(this);
    column->addWidget(m_errorNote);
    column->addSpacing(20);

    m_loadButton =
        namedButton(QStringLiteral("vaultLoadFile"), l10n.vaultLoadFile(), {.icon = shellIcon(ShellIcon::file)}, this);
    m_openButton = namedButton(QStringLiteral("vaultOpenButton"), l10n.vaultOpen(), {.primary = true}, this);
    column->addLayout(buttonRow(m_loadButton, m_openButton));
    column->addSpacing(20);

    auto *lost = new QHBoxLayout;
    m_lostLink = new TextLink(l10n.vaultLostKey(), this);
    m_lostLink->setObjectName(QStringLiteral("vaultLostKey"));
    // The busy check repeats what refresh() does with setEnabled, so a click can't swap the screen
    // away while a request is running.
    connect(m_lostLink, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            Q_EMIT lostKey();
    });
    lost->addWidget(m_lostLink);
    lost->addStretch(1);
    column->addLayout(lost);
    // Has to come last: it ends in refresh(), which touches the input, the note, both buttons and
    // the link, and gives the two buttons their first handlers.
    accountChanged();
}

// Runs at construction and again when the account changes. The body text names the account, or
// gets an empty name when nobody is signed in; typed text, error and busy state are left as they
// are.
void OpenVaultScreen::accountChanged()
{
    const auto &account = m_deps.auth.account();
    m_body->setText(m_deps.l10n.vaultOpenBody(account ? account->username : QString()));
    refresh();
}

// Derives the look of each control from m_error, m_busy and the typed text alone, so it can be
// called at any time and as often as needed. A change to those members shows only after this has
// run.
void OpenVaultScreen::refresh()
{
    m_input->setError(m_error.has_value());
    m_errorNote->setText(m_error.value_or(QString()));
    m_loadButton->setOnPressed(m_busy ? nullptr : std::function<void()>([this] { loadFile(); }));
    const bool typed = !m_input->text().trimmed().isEmpty();
    // Blanks alone count as nothing typed: "   " trims to empty and leaves the button without a
    // handler. While busy the handler stays set even if the field is emptied, and a press then
    // ends at the busy check in open().
    m_openButton->setOnPressed(typed || m_busy ? std::function<void()>([this] { open(); }) : nullptr);
    m_openButton->setBusy(m_busy);
    m_lostLink->setEnabled(!m_busy);
}

// Reached from the button, from submitting the field and from loadFrom(). It parses first, so only
// a well-formed key goes to the vault; the outcome arrives later in one of the two callbacks.
void OpenVaultScreen::open()
{
    if (m_busy)
        return;
    const RecoveryKeyParse parsed = RecoveryKey::parse(m_input->text());
    if (!parsed.isOk()) {
        // Bad characters are reported ahead of a wrong length, so a key with both problems shows
        // the characters first, joined by spaces. A parse that gives no length is reported as
        // length 0.
        m_error = parsed.badCharacters().isEmpty() ? m_deps.l10n.keyWrongLength(parsed.length().value_or(0))
                                                   : m_deps.l10n.keyBadChars(parsed.badCharacters().join(u' '));
        refresh();
        return;
    }
    // Set before the request starts, so a second submit while it runs returns at the top. Both
    // callbacks must clear it again, or the screen would stay locked.
    m_busy = true;
    m_error.reset();
    refresh();
    runFor(
        this, m_deps.vault.openWithRecovery(*parsed.key()),
        [this](bool opened) {
            // Opened: the router leaves the page. Not opened: the key is not this vault's (a vault
            // that is gone turns the page into the create screen instead).
            m_busy = false;
            // On success m_error is still empty from the reset above, so the refresh below shows
            // no note.
            if (!opened)
                m_error = m_deps.l10n.vaultNotThisKey();
            refresh();
        },
        [this](std::exception_ptr failure) {
            m_busy = false;
            m_error = failureText(m_deps.l10n, failure);
            refresh();
        });
}

void OpenVaultScreen::loadFile()
{
    if (m_busy)
        return;
    const FilePanelOptions panel{
        .nameFilters = {m_deps.l10n.vaultKeyFileType() + QStringLiteral(" (*.txt *.text *.md)")}};
    // The path arrives in a callback, and a key may have been submitted in the meantime;
    // loadFrom() therefore checks m_busy again.
    openFilePanel(this, panel, [this](const QString &path) { loadFrom(path); });
}

// Takes the first megabyte of the file (1 << 20 = 1,048,576 bytes), looks for a key in it and
// carries on as if that key had been typed.
void OpenVaultScreen::loadFrom(const QString &path)
{
    if (m_busy)
        return;
    QString text;
    QFile file(path);
    // A file that can't be opened leaves the text empty and so goes through the same lookup as a
    // readable one, with no message of its own. Bytes that aren't valid UTF-8 become replacement
    // characters and don't stop the search.
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.read(kKeyFileReadLimit));
    const std::optional<RecoveryKey> key = RecoveryKey::findIn(text);
    if (!key) {
        m_error = m_deps.l10n.vaultNoKeyInFile();
        refresh();
        return;
    }
    // open() takes its key from the field, so the field must be filled first. It also leaves the
    // loaded key in view if the vault turns it down.
    m_input->setText(key->formatted());
    open();
}

// --- ResetVaultScreen ---

ResetVaultScreen::ResetVaultScreen(const VaultScreenDeps &deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("vaultReset"));
    const AppLocalizations &l10n = deps.l10n;
    QVBoxLayout *column = plainColumn(this);
    column->addWidget(vaultHeading(l10n.vaultResetTitle(), this));
    column->addSpacing(16);
    auto *warning = vaultWarning(l10n.vaultResetWarn(), this);
    warning->setObjectName(QStringLiteral("vaultResetWarn"));
    column->addWidget(warning);
    column->addSpacing(16);
    column->addWidget(vaultBody(l10n.vaultResetOtherMachine(), this));
    column->addSpacing(10);
    column->addWidget(vaultBody(l10n.vaultResetOthers(), this));
    column->addSpacing(24);

    // The first of two steps: going back or starting the reset. Both buttons sit in one widget so
    // that arm() can hide them together.
    m_idleButtons = new QWidget(this);
    QHBoxLayout *idle = buttonRow(namedButton(
        QStringLiteral("vaultResetBack"), l10n.vaultResetBack(), {.onPressed = [this] { Q_EMIT back(); }},
                       m_idleButtons),
        namedButton(QStringLiteral("vaultResetStart"), l10n.vaultResetStart(),
                                   {.onPressed = [this] { arm(); }, .kind = TermButtonKind::danger}, m_idleButtons));
    idle->setContentsMargins(0, 0, 0, 0);
    m_idleButtons->setLayout(idle);
    column->addWidget(m_idleButtons);

    // Stays empty and hidden until arm() fills it. The e-mail field, the failure note and the
    // confirm buttons don't exist before that, which is why accountChanged() and refresh() return
    // early while m_armed is false.
    m_confirm = new QWidget(this);
    m_confirm->hide();
    column->addWidget(m_confirm);
}

// Builds the confirmation step in place of the first buttons. There is no way back to the unarmed
// state: cancel emits back(), and RecoveryFlow then discards this screen.
void ResetVaultScreen::arm()
{
    // A second run would build the fields again and try to give m_confirm a second layout.
    if (m_armed)
        return;
    m_armed = true;
    const AppLocalizations &l10n = m_deps.l10n;
    QVBoxLayout *column = plainColumn(m_confirm);
    auto *ask = new StyledText(l10n.vaultResetConfirmBody(), m_confirm);
    ask->size(13).weight(500).role(&Sem::textSub).wrap();
    column->addWidget(ask);
    column->addSpacing(8);
    m_email = new TermTextInput({.autofocus = true, .keyboardType = TermKeyboardType::email}, m_confirm);
    m_email->setObjectName(QStringLiteral("vaultResetEmail"));
    connect(m_email, &TermTextInput::textChanged, this, [this] { refresh(); });
    column->addWidget(m_email);
    m_failureNote = new NoteSlot(m_confirm);
    column->addWidget(m_failureNote);
    column->addSpacing(20);
    m_cancel = namedButton(QStringLiteral("vaultResetCancel"), l10n.cancel(), {}, m_confirm);
    m_resetButton = namedButton(QStringLiteral("vaultResetConfirm"), l10n.vaultResetConfirm(),
                                               {.kind = TermButtonKind::dangerFilled}, m_confirm);
    column->addLayout(buttonRow(m_cancel, m_resetButton));
    m_idleButtons->hide();
    m_confirm->show();
    // Gives the field its hint and, through refresh(), the two new buttons their handlers. It
    // works only because m_armed is already true and the widgets above exist.
    accountChanged();
}

// The hint shows the name that has to be typed. The refresh is needed as well, since a different
// account can make text that matched before stop matching, or the other way round.
void ResetVaultScreen::accountChanged()
{
    if (!m_armed)
        return;
    const auto &account = m_deps.auth.account();
    m_email->setHint(account ? account->username : QString());
    refresh();
}

// Ignores case and surrounding blanks: "  ANN " matches the account "ann". Without an account, or
// with an empty name, nothing matches, so an empty field can't confirm a reset.
bool ResetVaultScreen::emailMatches() const
{
    const auto &account = m_deps.auth.account();
    return account && !account->username.isEmpty()
           && m_email->text().trimmed().compare(account->username, Qt::CaseInsensitive) == 0;
}

void ResetVaultScreen::refresh()
{
    if (!m_armed)
        return;
    m_email->setError(bool(m_failure));
    m_failureNote->setText(m_failure ? failureText(m_deps.l10n, m_failure) : QString());
    m_cancel->setOnPressed(m_busy ? nullptr : std::function<void()>([this] { Q_EMIT back(); }));
    // The button has a handler only while the typed name matches, or while a reset runs; in the
    // second case a press ends at the busy check in reset().
    m_resetButton->setOnPressed(emailMatches() || m_busy ? std::function<void()>([this] { reset(); }) : nullptr);
    m_resetButton->setBusy(m_busy);
}

void ResetVaultScreen::reset()
{
    // The conditions are checked again here, because the button's handler shows the state at the
    // last refresh() and not at the moment of the press.
    if (!m_armed || m_busy || !emailMatches())
        return;
    m_busy = true;
    m_failure = nullptr;
    refresh();
    // Sent as typed apart from the blanks: the service compares it itself.
    runFor(
        this, m_deps.vault.reset(m_email->text().trimmed()),
        [this] {
            // Success has no message here: VaultPage replaces the whole flow when the vault's
            // status changes. m_failure was cleared before the request, so no old note comes back.
            m_busy = false;
            refresh();
        },
        [this](std::exception_ptr failure) {
            m_busy = false;
            m_failure = failure;
            refresh();
        });
}

// --- RecoveryFlow ---

RecoveryFlow::RecoveryFlow(const VaultScreenDeps &deps, QWidget *parent)
    : VaultScreen(deps, parent)
{
    setObjectName(QStringLiteral("vaultRecovery"));
    // A layout of its own for the current screen keeps it above the foot link, however often the
    // screens are swapped.
    m_slot = new QVBoxLayout;
    m_slot->setContentsMargins(0, 0, 0, 0);
    m_column->addLayout(m_slot);
    m_foot = otherAccountLink();
    m_column->addWidget(m_foot);
    // Called after m_foot is made, since it also sets the link's visibility. The flow starts on
    // the open screen.
    setResetting(false);
}

void RecoveryFlow::setResetting(bool resetting)
{
    // Each switch starts the other screen afresh. The old one may be running the click that led
    // here, so it goes once control is back in the event loop.
    for (QWidget *old : {static_cast<QWidget *>(m_open), static_cast<QWidget *>(m_reset)}) {
        if (!old)
            continue;
        // Taking the widget out of the layout neither hides nor deletes it. Without the hide it
        // would stay painted over the new screen until the deferred delete runs.
        m_slot->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // The old screens still exist for a moment, but accountChanged() and the next switch must not
    // reach them through these pointers.
    m_open = nullptr;
    m_reset = nullptr;
    if (resetting) {
        m_reset = new ResetVaultScreen(m_deps, this);
        connect(m_reset, &ResetVaultScreen::back, this, [this] { setResetting(false); });
        m_slot->addWidget(m_reset);
    } else {
        m_open = new OpenVaultScreen(m_deps, this);
        connect(m_open, &OpenVaultScreen::lostKey, this, [this] { setResetting(true); });
        m_slot->addWidget(m_open);
    }
    // The sign-out link belongs to the open screen only.
    m_foot->setVisible(!resetting);
}

// Passes the change on to whichever screen is current; the other pointer is null.
void RecoveryFlow::accountChanged()
{
    if (m_open)
        m_open->accountChanged();
    if (m_reset)
        m_reset->accountChanged();
}

} // namespace vt
