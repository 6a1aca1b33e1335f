#pragma once

#include "app/mcp/mcp_hub.h"
#include "domain/ports/mcp_transport.h"
#include "ui/kit/term_dialog.h"

#include <QPointer>
#include <QString>

class QLabel;

namespace vt {

class AppLocalizations;
class DialogRoute;
class RootNavigatorKey;
class StyledText;
class TermButton;
class TermNote;

// What is known of an executable's signature, in the person's words.
QString signatureLabel(const AppLocalizations &l10n, const ExecInfo &info);

// The question put when a new AI client executable connects: the name it gives itself, its
// executable and signature, a warning for unsigned executables and for interpreters, and the two
// answers ("거절" false, allow true). Everything the client supplies is shown as plain text, so a
// client cannot dress its name up as a line of the dialog. Its route owns it; UI thread.
class PairingDialog : public TermDialog
{
    Q_OBJECT
public:
    PairingDialog(const AppLocalizations &l10n, const QString &clientName, const ExecInfo &parent,
                  QWidget *widgetParent = nullptr);

    // Unsigned, or a signature that does not hold.
    bool badSignature() const { return m_bad; }
    StyledText *nameText() const { return m_name; }
    QLabel *pathText() const { return m_path; }
    StyledText *signatureText() const { return m_signature; }
    // The error note (bad signature) or null.
    TermNote *signatureNote() const { return m_signatureNote; }
    // The interpreter warning or null.
    TermNote *interpreterNote() const { return m_interpreterNote; }
    TermButton *allowButton() const { return m_allow; }
    TermButton *denyButton() const { return m_deny; }

    static constexpr int dialogWidth = 560;
    static constexpr int labelWidth = 110;

private:
    struct Parts;
    PairingDialog(const AppLocalizations &l10n, Parts parts);

    bool m_bad = false;
    StyledText *m_name = nullptr;
    QLabel *m_path = nullptr;
    StyledText *m_signature = nullptr;
    TermNote *m_signatureNote = nullptr;
    TermNote *m_interpreterNote = nullptr;
    TermButton *m_allow = nullptr;
    TermButton *m_deny = nullptr;
};

// The hub's pairing question as a modal dialog over the mounted root view, closed by neither the
// barrier nor Escape; it goes by itself when the asking connection ends. No view mounted, or a
// route that closed without an answer, counts as refused. Built once by start-up; UI thread.
class DialogPairingPrompt final : public PairingPrompt
{
public:
    explicit DialogPairingPrompt(RootNavigatorKey &navigator)
        : m_navigator(navigator)
    {
    }

    QCoro::Task<bool> ask(QString clientName, std::shared_ptr<const Completer<void>> closed, ExecInfo parent) override;

    // The dialog on screen now, or null.
    PairingDialog *shown() const;

private:
    RootNavigatorKey &m_navigator;
    QPointer<DialogRoute> m_route;
};

} // namespace vt
