/*
 * Carries text into a pane's terminal, stopping on the way when an agent holds the input and when
 * the paste rule wants a question. `pasteClipboard` reads the clipboard and hands over to
 * `pasteInto`, which checks the pane, may show the dialog from `buildPasteConfirm` and waits for
 * its answer. The dialog's buttons pop its route with false or true, and that value resumes the
 * coroutine. The pane can change hands or get another session during the wait, so holder and
 * session are checked again before the text reaches the emulator.
 */
#include "features/terminal/paste_road.h"

#include "app/settings/app_settings.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/rules/paste_rule.h"
#include "domain/terminal/terminal_controller.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/terminal_emulator.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vt {

namespace {

// The 8-pixel dot in the pane's grade colour before the title.
class GradeDot : public QWidget
{
public:
    explicit GradeDot(ServerGrade grade)
        : m_grade(grade)
    {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(gradeColorIn(Tokens::c(this), m_grade));
        p.drawEllipse(QRectF(rect()));
    }

private:
    ServerGrade m_grade;
};

// The inset box that holds the pasted lines.
class LinesBox : public QWidget
{
public:
    LinesBox()
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Sem &sem = Tokens::c(this);
        // Moved in by half a pixel so that a 1-pixel outline falls on whole pixels instead of
        // being smeared over two by antialiasing.
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, sem.sunken, sem.line);
    }
};

} // namespace

QString paneTitle(const PaneLeaf &pane, const AppLocalizations &l10n)
{
    if (pane.isLocal())
        return l10n.paneTitleThisMachine();
    // An empty name counts as no name and falls through to the general titles.
    if (pane.hostName && !pane.hostName->isEmpty())
        return *pane.hostName;
    return pane.hostGone ? l10n.paneTitleHostGone() : l10n.paneTitleHost();
}

TermDialog *buildPasteConfirm(const PaneLeaf &pane, const QString &text, const AppLocalizations &l10n)
{
    const QStringList lines = PasteRule::lines(text);
    const auto count = qint64(lines.size());

    auto *box = new LinesBox;
    box->setObjectName(QStringLiteral("pasteLines"));
    // With 10 lines the loop adds rows 0 to 7 and the row after it tells of 2 more; with exactly 8
    // there is no such row.
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), pasteShownLines); ++i) {
        auto *line = new StyledText(lines[i]);
        line->size(13).mono().lineHeight(1.5).maxLines(1);
        box->layout()->addWidget(line);
    }
    if (count > pasteShownLines) {
        auto *more = new StyledText(l10n.pasteMore(count - pasteShownLines));
        more->setObjectName(QStringLiteral("pasteMore"));
        more->size(13).mono().lineHeight(1.5).role(&Sem::muted);
        box->layout()->addWidget(more);
    }

    auto *cancel = new TermButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("pasteCancel"));
    // The popped value is the dialog's answer: false here, true from the other button.
    cancel->setOnPressed([cancel] { DialogRoute::pop(cancel, false); });
    TermButton::Options primary;
    primary.kind = TermButtonKind::primary;
    auto *ok = new TermButton(l10n.pasteConfirm(), primary);
    ok->setObjectName(QStringLiteral("pasteOk"));
    ok->setOnPressed([ok] { DialogRoute::pop(ok, true); });

    TermDialog::Options options;
    options.leading = new GradeDot(pane.grade());
    options.content = box;
    options.body = l10n.pasteBody();
    options.actions = {cancel, ok};
    options.maxWidth = 440;
    auto *dialog = new TermDialog(l10n.pasteTitle(paneTitle(pane, l10n), count), options);
    dialog->setObjectName(QStringLiteral("pasteConfirm"));
    return dialog;
}

// The coroutine owns its copies of `pane` and `text`, but `workspace` is a reference that is used
// again after the wait, so it must outlive the task.
QCoro::Task<> pasteInto(QWidget *context, TerminalWorkspace &workspace, std::shared_ptr<PaneLeaf> pane, QString text,
                        const AppSettings *settings)
{
    if (!pane || !pane->session || text.isEmpty())
        co_return;
    // Checked before the question, so that nobody is asked about a paste that would not be sent
    // anyway.
    if (pane->inputHolder) {
        workspace.humanTried(pane);
        co_return;
    }
    const bool confirmSetting = settings ? settings->terminal().confirmProductionPaste() : true;
    // Held weakly over the wait: an open question must not keep a session alive, and the lock
    // afterwards tells whether it is still there.
    const std::weak_ptr<TerminalSession> target = pane->session;
    if (PasteRule::needsConfirm(pane->grade(), text, confirmSetting)) {
        // The question needs a widget to stand on. Without one, a paste that has to be confirmed
        // is dropped, while one that needs no question goes on.
        if (!context)
            co_return;
        const AppLocalizations &l10n = AppLocalizations::of(context);
        TermDialog *confirm = buildPasteConfirm(*pane, text, l10n);
        auto answer = showTermDialog(context, confirm, true);
        const QVariant result = co_await answer;
        // An invalid value means the dialog ended without either button, which counts as a no.
        if (!result.isValid() || !result.toBool())
            co_return;
        // An agent may have taken the pane while the person read the question.
        if (pane->inputHolder) {
            workspace.humanTried(pane);
            co_return;
        }
    }
    const std::shared_ptr<TerminalSession> session = target.lock();
    // A reconnect during the question leaves the pane with another session. The yes was given for
    // the old one, so the text does not go to the new one.
    if (!session || session != pane->session || session->isDisposed())
        co_return;
    session->terminal().paste(text);
    session->controller().clearSelection();
}

QCoro::Task<> pasteClipboard(QWidget *context, TerminalWorkspace &workspace, std::shared_ptr<PaneLeaf> pane,
                             const AppSettings *settings)
{
    // Read once, before any wait: the text in the question and the text that is pasted stay the
    // same even if the clipboard changes meanwhile.
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty() || !context || !context->isVisible())
        co_return;
    auto t = pasteInto(context, workspace, std::move(pane), text, settings);
    co_await t;
}

} // namespace vt
