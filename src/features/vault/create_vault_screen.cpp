/*
 * Leads a person through making a vault: it fetches a draft with a fresh recovery key, has them
 * keep the key, then asks for its last group before sending the create request. Both steps are
 * built at once when the draft arrives, and switching between them only changes what is visible.
 * The state lives in a few flags (`m_kept`, `m_confirming`, `m_busy`, `m_wrong`) and `m_failure`;
 * handlers change these and then call `refresh`, which derives the widgets' state from them.
 * Before the draft is there, the step widgets do not exist, so the methods that use them first
 * check `m_draft`.
 */
#include "app/auth/auth_session.h"
#include "domain/async/detached.h"
#include "domain/models/api_failure.h"
#include "features/auth/failure_text.h"
#include "features/shell/shell_icons.h"
#include "features/vault/recovery_key_box.h"
#include "features/vault/recovery_key_keeper.h"
#include "features/vault/vault_screens.h"
#include "l10n/app_localizations.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_stepper.h"
#include "ui/kit/term_text_input.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vt {

namespace {

// Rethrowing is the way to look inside an `exception_ptr`, so `failure` must not be null. Any
// other exception, or an `ApiFailure` with another code, gives false and goes no further.
bool isVaultExists(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiFailure &api) {
        return api.error == QLatin1String("VAULT_EXISTS");
    } catch (...) {
    }
    return false;
}

} // namespace

// Shows only the waiting row until the draft comes. If it fails, the row is hidden, the log gets
// the technical description and the screen the localised text; `m_draft` stays empty, so
// `refresh`, `create` and `setConfirming` do nothing.
CreateVaultScreen::CreateVaultScreen(const VaultScreenDeps &deps, QWidget *parent)
    : VaultScreen(deps, parent)
{
    setObjectName(QStringLiteral("vaultCreate"));
    m_waiting = new WaitingRow(deps.l10n, this);
    m_column->addWidget(m_waiting);
    runFor(
        this, m_deps.vault.draft(), [this](VaultDraft draft) { draftArrived(std::move(draft)); },
        [this](std::exception_ptr failure) {
            qCWarning(lcVaultPage).noquote() << QStringLiteral("새 보관함 준비 실패: ") + describeException(failure);
            m_waiting->hide();
            auto *note = new NoteSlot(this, 0);
            note->setText(failureText(m_deps.l10n, failure));
            m_column->addWidget(note);
        });
}

// The draft goes with the screen; its holder wipes the vault key.
CreateVaultScreen::~CreateVaultScreen() = default;

// A copy of the draft's key, or nothing while the draft is still on its way or could not be
// fetched.
std::optional<RecoveryKey> CreateVaultScreen::recoveryKey() const
{
    if (!m_draft)
        return std::nullopt;
    return m_draft->recoveryKey;
}

void CreateVaultScreen::draftArrived(VaultDraft draft)
{
    // Stored before anything is built: `key` below refers into `m_draft`, and the same draft
    // serves the later comparison and each create.
    m_draft.emplace(std::move(draft));
    const AppLocalizations &l10n = m_deps.l10n;
    const RecoveryKey &key = m_draft->recoveryKey;
    delete m_waiting;
    m_waiting = nullptr;

    m_steps = new TermStepper({l10n.vaultStepKeep(), l10n.vaultStepConfirm()}, 0, this);
    m_steps->setObjectName(QStringLiteral("vaultSteps"));
    m_column->addWidget(m_steps, 0, Qt::AlignLeft);
    m_column->addSpacing(22);
    m_column->addWidget(vaultHeading(l10n.vaultCreateTitle(), this));
    m_column->addSpacing(10);

    // First step: keep the key.
    m_keepStep = new QWidget(this);
    auto *keep = new QVBoxLayout(m_keepStep);
    keep->setContentsMargins(0, 0, 0, 0);
    keep->setSpacing(0);
    keep->addWidget(vaultBody(l10n.vaultCreateBody(), m_keepStep));
    keep->addSpacing(20);
    auto *keeper = new RecoveryKeyKeeper(key, l10n,
                                         {.accountEmail = accountEmail(),
                                          .controls = m_deps.controls,
                                          .onKept =
                                              [this] {
                                                  // Nothing in this class sets it back, so once the
                                                  // key is kept the person can go back and forth
                                                  // between the steps freely.
                                                  m_kept = true;
                                                  refresh();
                                              }},
                                         m_keepStep);
    keep->addWidget(keeper);
    keep->addSpacing(12);
    auto *warning = vaultWarning(l10n.vaultCreateWarn(), m_keepStep);
    warning->setObjectName(QStringLiteral("vaultCreateWarn"));
    keep->addWidget(warning);
    keep->addSpacing(24);
    // Starts without a handler; `refresh` gives it one once `m_kept` is true.
    m_keptButton = new TermButton(l10n.vaultKept(), {.primary = true, .wide = true}, m_keepStep);
    m_keptButton->setObjectName(QStringLiteral("vaultKept"));
    keep->addWidget(m_keptButton);
    keep->addSpacing(10);
    m_keptHint = new StyledText(l10n.vaultKeptHint(), m_keepStep);
    m_keptHint->setObjectName(QStringLiteral("vaultKeptHint"));
    m_keptHint->size(12).role(&Sem::faint).align(Qt::AlignHCenter).wrap();
    // Gone once kept, its place stays: what follows does not move up.
    QSizePolicy hintPolicy = m_keptHint->sizePolicy();
    hintPolicy.setRetainSizeWhenHidden(true);
    m_keptHint->setSizePolicy(hintPolicy);
    keep->addWidget(m_keptHint);
    m_column->addWidget(m_keepStep);

    // Second step: type the last group back.
    m_confirmStep = new QWidget(this);
    auto *confirm = new QVBoxLayout(m_confirmStep);
    confirm->setContentsMargins(0, 0, 0, 0);
    confirm->setSpacing(0);
    confirm->addWidget(vaultBody(l10n.vaultConfirmBody(), m_confirmStep));
    confirm->addSpacing(16);
    auto *hidden = new RecoveryKeyBox(key, true, m_confirmStep);
    hidden->setObjectName(QStringLiteral("vaultConfirmKey"));
    confirm->addWidget(hidden);
    confirm->addSpacing(16);
    // Return calls `create` whatever the length of the text, so a short entry is marked as wrong
    // there, while the button needs a full group first.
    m_lastGroup = new TermTextInput(
        {.hint = l10n.vaultLastGroupHint(), .autofocus = true, .onSubmitted = [this](const QString &) { create(); }},
        m_confirmStep);
    m_lastGroup->setObjectName(QStringLiteral("vaultLastGroup"));
    makeLastGroupField(m_lastGroup);
    // Each edit may complete or break the group, on which the create button depends. The wrong
    // mark is not cleared by typing; it stays until the next `create`.
    connect(m_lastGroup, &TermTextInput::textChanged, this, [this] { refresh(); });
    confirm->addWidget(m_lastGroup, 0, Qt::AlignHCenter);
    m_wrongNote = new NoteSlot(m_confirmStep);
    confirm->addWidget(m_wrongNote);
    m_failureNote = new NoteSlot(m_confirmStep);
    confirm->addWidget(m_failureNote);
    confirm->addSpacing(24);
    m_back = namedButton(QStringLiteral("vaultBack"), l10n.vaultBack(), {}, m_confirmStep);
    m_createButton =
        namedButton(QStringLiteral("vaultCreateButton"), l10n.vaultCreate(), {.primary = true}, m_confirmStep);
    confirm->addLayout(buttonRow(m_back, m_createButton));
    m_column->addWidget(m_confirmStep);

    m_column->addWidget(otherAccountLink());
    // Until this call both steps would be visible; it hides the second and sets the buttons' first
    // handlers.
    refresh();
}

// Moves between the steps. Going forward needs a kept key, and going back is refused while a
// create runs, so its outcome is shown on the step that started it.
void CreateVaultScreen::setConfirming(bool confirming)
{
    if (!m_draft || (confirming && !m_kept) || (!confirming && m_busy))
        return;
    m_confirming = confirming;
    refresh();
    // After `refresh`, because the field is hidden until then. `isVisible` is also false while the
    // whole screen is not shown, and the focus is then left alone.
    if (m_confirming && m_lastGroup->isVisible())
        m_lastGroup->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void CreateVaultScreen::create()
{
    // One create at a time: Return in the field while one runs does nothing.
    if (!m_draft || m_busy)
        return;
    // Outer spaces and letter case are forgiven: " ab " is compared as "AB". A mismatch ends here,
    // before the busy state and before any request.
    if (m_lastGroup->text().trimmed().toUpper() != m_draft->recoveryKey.lastGroup()) {
        m_wrong = true;
        refresh();
        return;
    }
    m_busy = true;
    m_wrong = false;
    m_failure = nullptr;
    refresh();
    // The screen keeps its draft, so a failed create can be tried again with the same key.
    VaultDraft draft{m_draft->recoveryKey, m_draft->vaultKey.copy()};
    // Success only ends the busy state; this method itself does not leave the screen.
    runFor(
        this, m_deps.vault.create(std::move(draft)),
        [this] {
            m_busy = false;
            refresh();
        },
        [this](std::exception_ptr failure) { createFailed(failure); });
}

// The busy state ends for every failure, so the buttons work again. An existing vault leaves
// `m_failure` null, as `create` had cleared it, and so shows no failure note.
void CreateVaultScreen::createFailed(std::exception_ptr failure)
{
    m_busy = false;
    if (isVaultExists(failure)) {
        // A vault was made meanwhile (elsewhere): look again, which leads to the recovery flow.
        if (const std::optional<Account> account = m_deps.auth.account())
            detach(m_deps.vault.check(*account), lcVaultPage(), QStringLiteral("금고 확인 실패: "));
    } else {
        m_failure = failure;
    }
    refresh();
}

// Can be called at any time and any number of times, since it reads the flags and the field's text
// and changes neither. An empty text clears a note that no longer applies.
void CreateVaultScreen::refresh()
{
    if (!m_draft)
        return;
    m_steps->setCurrent(m_confirming ? 1 : 0);
    m_keepStep->setVisible(!m_confirming);
    m_confirmStep->setVisible(m_confirming);
    m_keptButton->setOnPressed(m_kept ? std::function<void()>([this] { setConfirming(true); }) : nullptr);
    m_keptHint->setVisible(!m_kept);
    m_lastGroup->setError(m_wrong);
    m_wrongNote->setText(m_wrong ? m_deps.l10n.vaultLastGroupWrong() : QString());
    m_failureNote->setText(m_failure ? failureText(m_deps.l10n, m_failure) : QString());
    // Matches the rule in `setConfirming`: no way back while a create runs.
    m_back->setOnPressed(m_busy ? nullptr : std::function<void()>([this] { setConfirming(false); }));
    // Only the length is checked here, so a wrong but full group can be submitted and `create`
    // then compares it. While busy the handler stays even if the text is edited, and a press ends
    // at the `m_busy` check in `create`.
    const bool complete = m_lastGroup->text().trimmed().size() == RecoveryKey::kGroupLength;
    m_createButton->setOnPressed(complete || m_busy ? std::function<void()>([this] { create(); }) : nullptr);
    m_createButton->setBusy(m_busy);
}

} // namespace vt
