#pragma once

#include "domain/models/recovery_key.h"
#include "ui/kit/term_dialog.h"

#include <qcoro/qcorotask.h>

#include <exception>

namespace vt {

class AppLocalizations;
class NoteSlot;
class Services;
class TermButton;
class TermStepper;
class TermTextInput;
class VaultSession;

// Replaces the vault's recovery key: a new key made when the dialog opens, kept first (file,
// print or clipboard), then confirmed by its last group before the service is asked. It closes
// with true once the key changed; closed any other way, the old key stays and the new one is
// dropped. Lives while shown; its route owns it. UI thread.
class ChangeRecoveryKeyDialog : public TermDialog
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 540;

    ChangeRecoveryKeyDialog(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);

    const RecoveryKey &newKey() const { return m_key; }
    int step() const { return m_step; }
    bool isKept() const { return m_kept; }
    bool isWrong() const { return m_wrong; }
    bool isBusy() const { return m_busy; }
    TermTextInput *lastGroupInput() const { return m_input; }

    void setStep(int step);
    void change();

private:
    struct Parts;
    ChangeRecoveryKeyDialog(Parts parts, const Services &services, const AppLocalizations &l10n, QWidget *parent);
    void refresh();

    const AppLocalizations &m_l10n;
    VaultSession &m_vault;
    RecoveryKey m_key;
    int m_step = 0;
    bool m_kept = false;
    bool m_wrong = false;
    bool m_busy = false;
    std::exception_ptr m_failure;
    TermStepper *m_steps;
    QWidget *m_keepStep;
    QWidget *m_confirmStep;
    TermTextInput *m_input;
    NoteSlot *m_wrongSlot = nullptr;
    NoteSlot *m_failureSlot = nullptr;
    TermButton *m_cancel;
    TermButton *m_kept_;
    TermButton *m_back;
    TermButton *m_change;
};

// Shows the dialog over `host`'s window; true when the key was changed. `services` must provide
// `VaultSession`.
QCoro::Task<bool> showChangeRecoveryKeyDialog(QWidget *host, const Services &services);

} // namespace vt
