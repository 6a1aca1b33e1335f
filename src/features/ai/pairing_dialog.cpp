/*
 * Asks the user whether a client may connect and returns the answer as a bool to the awaiting
 * coroutine. DialogPairingPrompt::ask() builds a PairingDialog, pushes it as a route and waits for
 * its result, while a detached task closes the route if the connection ends first. The dialog's
 * look follows from the executable's signature and from whether it is an interpreter, both worked
 * out in Parts before the dialog itself exists. Without a window to show it in, or without a clear
 * yes, the answer is false.
 */
#include "features/ai/pairing_dialog.h"

#include "app/shell/root_navigator.h"
#include "domain/async/detached.h"
#include "features/ai/mono_text.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/theme/term_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

#include <stdexcept>

namespace vt {

Q_LOGGING_CATEGORY(lcPairingDialog, "vt.features.ai.pairing")

namespace {

// The dialog's mark: the agent sign on a rounded tile in the soft accent.
class PairingMark : public QWidget
{
public:
    static constexpr int side = 36;

    explicit PairingMark(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pairingMark"));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colours are looked up at each paint, so the mark follows a theme change without
        // keeping any state. The icon is centred: 8 + 20 + 8 = 36.
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(sem.accentBg);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        paintShellIcon(p, ShellIcon::agent, QRectF(8, 8, 20, 20), sem.accent);
    }
};

StyledText *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = new StyledText(text, parent);
    label->size(13).role(&Sem::muted);
    label->setFixedWidth(PairingDialog::labelWidth);
    return label;
}

void addRow(QVBoxLayout *column, const QString &label, QWidget *value)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // The label takes the value's parent, so the value must already have one when it is passed in.
    // Top alignment keeps the label beside the first line when the value wraps.
    row->addWidget(rowLabel(label, value->parentWidget()), 0, Qt::AlignTop);
    row->addWidget(value, 1);
    column->addLayout(row);
}

// Waits for the connection to end and then closes the dialog. The route is held weakly because the
// user may have answered, and the route may be gone, long before that.
QCoro::Task<> closeWhenGone(QCoro::Task<> gone, QPointer<DialogRoute> route)
{
    try {
        co_await gone;
    } catch (...) {
        // The connection was dropped without an end: the dialog goes all the same.
    }
    if (route && !route->isClosed())
        route->close();
}

} // namespace

// The order of the checks matters: a team is named only for a signature that is present and valid.
// An invalid signature that carries a team gets the invalid label, and a valid one without a team
// is told apart by its ad hoc flag.
QString signatureLabel(const AppLocalizations &l10n, const ExecInfo &info)
{
    if (!info.isSigned)
        return l10n.pairSigNone();
    if (!info.valid)
        return l10n.pairSigInvalid();
    if (!info.team)
        return info.adhoc ? l10n.pairSigAdhoc() : l10n.pairSigNone();
    return l10n.pairSigTeam(*info.team);
}

// Holds the widgets the TermDialog constructor needs as arguments, so they can be built first and
// still be kept as members afterwards. The pointers are plain: content and the two buttons have no
// parent until the dialog receives them.
struct PairingDialog::Parts {
    bool bad = false;
    QWidget *content = nullptr;
    StyledText *name = nullptr;
    QLabel *path = nullptr;
    StyledText *signature = nullptr;
    TermNote *signatureNote = nullptr;
    TermNote *interpreterNote = nullptr;
    TermButton *allow = nullptr;
    TermButton *deny = nullptr;

    // A missing and an invalid signature count as equally bad. The flag is set first because it
    // picks the colours, the notes and the button style below.
    Parts(const AppLocalizations &l10n, const QString &clientName, const ExecInfo &parent)
        : bad(!parent.isSigned || !parent.valid)
        , content(new QWidget)
    {
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        name = new StyledText(clientName, content);
        name->setObjectName(QStringLiteral("pairingName"));
        name->size(13).weight(700).wrap();
        addRow(column, l10n.pairNameLabel(), name);

        // Wraps anywhere, in the error colour when the signature is bad.
        path = new MonoText(parent.path.value_or(l10n.pairUnknown()), bad ? &Sem::danger : &Sem::text, content);
        path->setObjectName(QStringLiteral("pairingPath"));
        addRow(column, l10n.pairExeLabel(), path);

        QString shown = signatureLabel(l10n, parent);
        if (parent.identifier)
            shown += QStringLiteral(" · ") + *parent.identifier;
        signature = new StyledText(shown, content);
        signature->setObjectName(QStringLiteral("pairingSignature"));
        signature->size(13).role(bad ? &Sem::danger : &Sem::text).wrap();
        addRow(column, l10n.pairSigLabel(), signature);

        column->addSpacing(4);
        if (bad) {
            signatureNote = new TermNote(l10n.pairBadSignature(), TermNoteKind::error, {}, content);
            signatureNote->setObjectName(QStringLiteral("pairingSignatureNote"));
            column->addWidget(signatureNote);
        }
        const bool interpreter = parent.interpreter();
        if (interpreter) {
            // Names only the last part of the path: "/usr/bin/python3" gives "python3". This
            // relies on a path being set whenever interpreter() is true.
            interpreterNote = new TermNote(l10n.pairInterpreterWarn(parent.path->section(QLatin1Char('/'), -1)),
                                           TermNoteKind::warn, {}, content);
            interpreterNote->setObjectName(QStringLiteral("pairingInterpreterNote"));
            column->addWidget(interpreterNote);
        }
        if (!bad) {
            auto *body = new StyledText(l10n.pairAllowBody(), content);
            body->setObjectName(QStringLiteral("pairingBody"));
            body->size(13).lineHeight(1.6).role(&Sem::textSub).wrap();
            column->addWidget(body);
        }

        deny = new TermButton(l10n.pairDeny());
        deny->setObjectName(QStringLiteral("pairingDeny"));
        // For an interpreter only the wording changes; a press still returns a plain true. A bad
        // signature takes the primary look away but leaves the button in place.
        allow = new TermButton(interpreter ? l10n.pairAllowOnce() : l10n.pairAllow(),
                               {.kind = bad ? TermButtonKind::normal : TermButtonKind::primary});
        allow->setObjectName(QStringLiteral("pairingAllow"));
    }
};

// Parts is built as an argument of the private constructor, which knows no parent widget, so the
// parent is set afterwards.
PairingDialog::PairingDialog(const AppLocalizations &l10n, const QString &clientName, const ExecInfo &parent,
                             QWidget *widgetParent)
    : PairingDialog(l10n, Parts(l10n, clientName, parent))
{
    setParent(widgetParent);
}

PairingDialog::PairingDialog(const AppLocalizations &l10n, Parts parts)
    : TermDialog(l10n.pairTitle(),
                 Options{std::nullopt, {parts.deny, parts.allow}, new PairingMark, parts.content, dialogWidth})
    , m_bad(parts.bad)
    , m_name(parts.name)
    , m_path(parts.path)
    , m_signature(parts.signature)
    , m_signatureNote(parts.signatureNote)
    , m_interpreterNote(parts.interpreterNote)
    , m_allow(parts.allow)
    , m_deny(parts.deny)
{
    setObjectName(QStringLiteral("pairingDialog"));
    // The callbacks are attached here and not in Parts because they need the dialog, which did not
    // exist when the buttons were made.
    m_deny->setOnPressed([this] { DialogRoute::pop(this, false); });
    m_allow->setOnPressed([this] { DialogRoute::pop(this, true); });
}

QCoro::Task<bool> DialogPairingPrompt::ask(QString clientName, std::shared_ptr<const Completer<void>> closed,
                                           ExecInfo parent)
{
    RootNavigator *root = m_navigator.current();
    QWidget *host = root ? root->view() : nullptr;
    // With no window there is nobody to ask, which counts as a refusal.
    if (!host)
        co_return false;
    auto *dialog = new PairingDialog(AppLocalizations::of(host), clientName, parent);
    QPointer<DialogRoute> route = DialogRoute::push(host, dialog, false);
    // Kept so that shown() can find the open dialog; a later ask() replaces it.
    m_route = route;
    if (closed)
        detach(closeWhenGone(closed->wait(), route), lcPairingDialog());
    auto answering = route->result();
    const QVariant answer = co_await answering;
    // Only a valid, true value allows the client. A route that ends without a value, as opposed to
    // a pressed button, counts as a refusal.
    co_return answer.isValid() && answer.toBool();
}

PairingDialog *DialogPairingPrompt::shown() const
{
    return m_route && !m_route->isClosed() ? qobject_cast<PairingDialog *>(m_route->dialog()) : nullptr;
}

} // namespace vt
