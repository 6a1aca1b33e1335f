/*
 * Replaces the vault's recovery key in two steps: the first shows a newly generated key to be
 * kept, the second asks for its last group as proof. Keeping the key unlocks the second step, and
 * a matching group sends the key to VaultSession::changeRecoveryKey. The step, the kept and busy
 * flags and the last error are the dialog's whole state; handlers change them and then call
 * refresh(), which derives every widget from them. The dialog closes with true only after the
 * vault has accepted the key.
 */
#include "features/settings/change_recovery_key_dialog.h"

#include "app/auth/auth_session.h"
#include "app/core/services.h"
#include "app/vault/vault_session.h"
#include "domain/async/detached.h"
#include "domain/ports/window_controls.h"
#include "features/auth/failure_text.h"
#include "features/settings/settings_layout.h"
#include "features/shell/shell_context.h"
#include "features/shell/shell_icons.h"
#include "features/vault/recovery_key_box.h"
#include "features/vault/recovery_key_keeper.h"
#include "features/vault/vault_screens.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_stepper.h"
#include "ui/kit/term_text_input.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace vt {

// TermDialog's constructor wants the content and buttons before any member of the dialog exists.
// They are therefore built here first and handed through the private constructor, which passes
// options() to the base and copies the pointers into members.
struct ChangeRecoveryKeyDialog::Parts {
    RecoveryKey key;
    QWidget *content;
    TermStepper *steps;
    QWidget *keepStep;
    QWidget *confirmStep;
    TermTextInput *input;
    NoteSlot *wrong;
    NoteSlot *failure;
    TermButton *cancel;
    TermButton *kept;
    TermButton *back;
    TermButton *change;

    static Parts make(const AppLocalizations &l10n)
    {
        // One key is generated per dialog. The box in the second step, the keeper, the check of
        // the last group and the vault call all work with it, so they cannot disagree. The
        // pointers start null and are filled in below.
        Parts parts{RecoveryKey::generate()};
        parts.content = new QWidget;
        auto *column = tightColumn(parts.content);
        parts.steps = new TermStepper({l10n.changeKeyStepNew(), l10n.vaultStepConfirm()}, 0, parts.content);
        parts.steps->setObjectName(QStringLiteral("changeKeySteps"));
        column->addWidget(parts.steps, 0, Qt::AlignLeft);
        column->addSpacing(18);

        // Holds only the explanation for now; the constructor appends the keeper and the warning.
        parts.keepStep = new QWidget(parts.content);
        auto *keep = tightColumn(parts.keepStep);
        keep->addWidget(vaultBody(l10n.changeKeyBody(), parts.keepStep));
        keep->addSpacing(16);
        column->addWidget(parts.keepStep);

        parts.confirmStep = new QWidget(parts.content);
        auto *confirm = tightColumn(parts.confirmStep);
        confirm->addWidget(vaultBody(l10n.changeKeyConfirmBody(), parts.confirmStep));
        confirm->addSpacing(16);
        auto *hidden = new RecoveryKeyBox(parts.key, true, parts.confirmStep);
        hidden->setObjectName(QStringLiteral("changeKeyHidden"));
        confirm->addWidget(hidden);
        confirm->addSpacing(16);
        parts.input = new TermTextInput({.hint = l10n.changeKeyPlaceholder(), .autofocus = true}, parts.confirmStep);
        parts.input->setObjectName(QStringLiteral("changeKeyLastGroup"));
        makeLastGroupField(parts.input);
        confirm->addWidget(parts.input, 0, Qt::AlignHCenter);
        parts.wrong = new NoteSlot(parts.confirmStep);
        parts.wrong->setObjectName(QStringLiteral("changeKeyWrong"));
        confirm->addWidget(parts.wrong);
        confirm->addSpacing(12);
        auto *hint = settingsHint(l10n.changeKeyBrowserHint(), parts.confirmStep);
        confirm->addWidget(hint);
        parts.failure = new NoteSlot(parts.confirmStep);
        parts.failure->setObjectName(QStringLiteral("changeKeyFailure"));
        confirm->addWidget(parts.failure);
        column->addWidget(parts.confirmStep);

        // The buttons are made without handlers, which refresh() sets according to the state.
        parts.back = new TermButton(l10n.vaultBack());
        parts.back->setObjectName(QStringLiteral("changeKeyBack"));
        parts.cancel = new TermButton(l10n.cancel());
        parts.cancel->setObjectName(QStringLiteral("changeKeyCancel"));
        parts.kept = new TermButton(l10n.vaultKept(), {.primary = true});
        parts.kept->setObjectName(QStringLiteral("changeKeyKept"));
        parts.change = new TermButton(l10n.changeKeyChange(), {.primary = true});
        parts.change->setObjectName(QStringLiteral("changeKeyChange"));
        return parts;
    }

    TermDialog::Options options() const
    {
        // All four are handed over at once and refresh() shows those of the current step: cancel
        // and kept in the first, back, cancel and change in the second.
        return {.actions = {back, cancel, kept, change},
                .content = content,
                .maxWidth = ChangeRecoveryKeyDialog::dialogWidth};
    }
};

ChangeRecoveryKeyDialog::ChangeRecoveryKeyDialog(const Services &services, const AppLocalizations &l10n,
                                                 QWidget *parent)
    : ChangeRecoveryKeyDialog(Parts::make(l10n), services, l10n, parent)
{
}

ChangeRecoveryKeyDialog::ChangeRecoveryKeyDialog(Parts parts, const Services &services, const AppLocalizations &l10n,
                                                 QWidget *parent)
    : TermDialog(l10n.changeKeyTitle(), parts.options(), parent)
    , m_l10n(l10n)
    , m_vault(services.get<VaultSession>())
    , m_key(parts.key)
    , m_steps(parts.steps)
    , m_keepStep(parts.keepStep)
    , m_confirmStep(parts.confirmStep)
    , m_input(parts.input)
    , m_cancel(parts.cancel)
    , m_kept_(parts.kept)
    , m_back(parts.back)
    , m_change(parts.change)
{
    setObjectName(QStringLiteral("changeRecoveryKeyDialog"));
    m_wrongSlot = parts.wrong;
    m_failureSlot = parts.failure;
    // The keeper goes in here, where its callback can reach the dialog.
    auto *keep = static_cast<QVBoxLayout *>(m_keepStep->layout());
    const AuthSession *auth = services.find<AuthSession>();
    // Takes the account name when someone is signed in, else an empty string. Its callback is the
    // only place that sets m_kept, and nothing below clears it, so going back to the first step
    // doesn't lock the second again.
    auto *keeper =
        new RecoveryKeyKeeper(m_key, l10n,
                              {.accountEmail = auth && auth->account() ? auth->account()->username : QString(),
                               .controls = services.find<WindowControls>(),
                               .onKept =
                                   [this] {
                                       m_kept = true;
                                       refresh();
                                   }},
                              m_keepStep);
    keep->addWidget(keeper);
    keep->addSpacing(12);
    keep->addWidget(vaultWarning(l10n.changeKeyWarn(), m_keepStep));

    // Submitting from the field reaches change() without the button, so change() has to check the
    // state and the text itself.
    m_input->setOnSubmitted([this](const QString &) { change(); });
    connect(m_input, &TermTextInput::textChanged, this, [this] { refresh(); });
    refresh();
}

void ChangeRecoveryKeyDialog::setStep(int step)
{
    // The second step stays closed until the key is kept, and no step changes while the vault is
    // working.
    if ((step == 1 && !m_kept) || m_busy)
        return;
    m_step = step;
    refresh();
    // Comes after refresh(), which has just made the field's step visible.
    if (m_step == 1)
        m_input->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void ChangeRecoveryKeyDialog::change()
{
    if (m_busy || m_step != 1)
        return;
    // Blanks around the text and lower case are forgiven: " ab " is compared as "AB". A mismatch
    // only marks the field and never reaches the vault.
    if (m_input->text().trimmed().toUpper() != m_key.lastGroup()) {
        m_wrong = true;
        refresh();
        return;
    }
    // Set before the call starts, so that a second submission returns at the guard above. The
    // previous failure is dropped too, and its note disappears during the new attempt.
    m_busy = true;
    m_wrong = false;
    m_failure = nullptr;
    refresh();
    runFor(
        this, m_vault.changeRecoveryKey(m_key), [this] { DialogRoute::pop(this, true); },
        [this](std::exception_ptr failure) {
            // The dialog stays on the second step with the same key and the typed text, and
            // clearing the flag brings back the handlers for another try or for leaving.
            m_busy = false;
            m_failure = failure;
            refresh();
        });
}

void ChangeRecoveryKeyDialog::refresh()
{
    const bool confirming = m_step == 1;
    m_steps->setCurrent(m_step);
    m_keepStep->setVisible(!confirming);
    m_confirmStep->setVisible(confirming);
    m_back->setVisible(confirming);
    m_kept_->setVisible(!confirming);
    m_change->setVisible(confirming);
    // Without a kept key the button has no handler, matching the guard in setStep().
    m_kept_->setOnPressed(m_kept ? std::function<void()>([this] { setStep(1); }) : nullptr);
    // Back and cancel lose their handlers while the vault is working, so neither button can leave
    // a change that is under way.
    m_back->setOnPressed(m_busy ? nullptr : std::function<void()>([this] { setStep(0); }));
    m_cancel->setOnPressed(m_busy ? nullptr : std::function<void()>([this] { DialogRoute::pop(this, false); }));
    m_input->setError(m_wrong);
    m_wrongSlot->setText(m_wrong ? m_l10n.changeKeyWrong() : QString());
    m_failureSlot->setText(m_failure ? failureText(m_l10n, m_failure) : QString());
    // Looks at the length alone. A wrong group of full length still gets a handler, and change()
    // then reports it.
    const bool complete = m_input->text().trimmed().size() == RecoveryKey::kGroupLength;
    // The handler stays during the work even if the text is edited meanwhile; a press then ends at
    // the busy guard in change().
    m_change->setOnPressed(complete || m_busy ? std::function<void()>([this] { change(); }) : nullptr);
    m_change->setBusy(m_busy);
}

QCoro::Task<bool> showChangeRecoveryKeyDialog(QWidget *host, const Services &services)
{
    auto *dialog = new ChangeRecoveryKeyDialog(services, AppLocalizations::of(host));
    auto showing = showTermDialog(host, dialog, false);
    const QVariant result = co_await showing;
    // Success pops true and cancel pops false. A dialog closed without a result gives an invalid
    // QVariant, which also counts as unchanged.
    co_return result.isValid() && result.toBool();
}

} // namespace vt
