/*
 * Shows one work request and redraws itself from the board. Construction makes the chip, the row
 * column and the reason field; `rebuild` then drops the old rows and buttons, looks the request up
 * by id and lays out what its state allows. The board's `changed` signal and `pick` both lead back
 * to `rebuild`. The buttons reach the board through a guarded pointer and the id. The picked
 * minutes and the reason field outlive a rebuild, so a choice or a half-typed reason is not lost.
 */
#include "features/work/work_request_dialog.h"

#include "app/agents/work_board.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "features/work/work_hosts.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vt {

namespace {

// The pill behind the state chip's text, in a soft tint of the text's colour.
class ChipFrame : public QWidget
{
public:
    explicit ChipFrame(StyledText *text)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        // Adding the text to this layout makes the frame its parent, which `rebuild` relies on
        // when it repaints the pill through `parentWidget()`.
        row->addWidget(text);
        m_text = text;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Read at each paint, so the tint follows the chip's role without being stored.
        QColor tint = m_text->style().color;
        tint.setAlphaF(0.12);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        // Half the height as radius rounds the ends fully: a frame 20 high gets a radius of 10.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    StyledText *m_text;
};

QWidget *newChip()
{
    auto *text = new StyledText;
    text->setObjectName(QStringLiteral("workStateChip"));
    return new ChipFrame(text);
}

// Empties `layout` from index `from` on. `keep` leaves the layout too but is neither hidden nor
// deleted, so the caller can add it again.
void dropChildren(QLayout *layout, int from, const QWidget *keep)
{
    while (layout->count() > from) {
        QLayoutItem *item = layout->takeAt(from);
        if (QWidget *w = item->widget(); w && w != keep) {
            // Deletion waits for the event loop because a rebuild can start inside the callback of
            // a control being dropped, as `pick` does. Hiding takes the old control off the screen
            // until then.
            w->hide();
            w->deleteLater();
        }
        // `takeAt` hands the item over to the caller; deleting it does not delete the widget it
        // held.
        delete item;
    }
}

} // namespace

WorkRequestDialog::WorkRequestDialog(WorkBoard &board, const Services &services, const AppLocalizations &l10n,
                                     QString requestId, QWidget *parent)
    : TermDialog(board.byId(requestId) ? l10n.workDialogTitle(board.byId(requestId)->aiName) : QString(),
                 {.content = new QWidget, .maxWidth = 520, .trailing = newChip()}, parent)
    , m_board(&board)
    , m_services(services)
    , m_l10n(l10n)
    , m_id(std::move(requestId))
{
    setObjectName(QStringLiteral("workRequestDialog"));
    // The chip was made inside the base class's arguments, where no member could keep it, so it is
    // found again by the object name `newChip` gave it.
    m_chip = findChild<StyledText *>(QStringLiteral("workStateChip"));
    m_chip->size(12).weight(600).maxLines(1);
    m_rows = new QVBoxLayout(content());
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    m_reason = new TermTextInput({.hint = l10n.workRejectHint()}, content());
    m_reason->setObjectName(QStringLiteral("workRejectReason"));
    // Connected before the first build; `this` as context ends the connection with the dialog.
    connect(&board, &WorkBoard::changed, this, [this] { rebuild(); });
    // Comes last because `rebuild` uses the chip, the rows and the reason field at once.
    rebuild();
}

QList<int> WorkRequestDialog::minuteChoices(int asked)
{
    QList<int> choices{10, 20, 30, 60, 120};
    // An asked 45 gives 10, 20, 30, 45, 60, 120; an asked 30 is already there and is not added
    // twice.
    if (!choices.contains(asked))
        choices << asked;
    std::sort(choices.begin(), choices.end());
    return choices;
}

std::optional<int> WorkRequestDialog::selectedMinutes() const
{
    const WorkRequest *request = m_board ? m_board->byId(m_id) : nullptr;
    if (!request)
        return std::nullopt;
    return m_picked.value_or(request->minutes);
}

void WorkRequestDialog::pick(int minutes)
{
    m_picked = minutes;
    // Rebuilding renews the approve button, whose label and handler both hold the minutes of the
    // time it was built.
    rebuild();
}

void WorkRequestDialog::addRow(const QString &label, QWidget *value)
{
    auto *row = new QWidget(content());
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto *name = new StyledText(label, row);
    name->size(12).role(&Sem::muted).maxLines(1);
    // One fixed label width lines the values of the rows up under each other.
    name->setFixedWidth(76);
    line->addWidget(name, 0, Qt::AlignTop);
    value->setParent(row);
    line->addWidget(value, 1);
    m_rows->addWidget(row);
}

void WorkRequestDialog::addTextRow(const QString &label, const QString &text, bool mono)
{
    auto *value = new StyledText(text);
    value->size(13).role(&Sem::text).lineHeight(1.5).mono(mono).wrap();
    growWithLines(value);
    addRow(label, value);
}

TermButton *WorkRequestDialog::action(const QString &name, const QString &label, TermButtonKind kind,
                                      std::function<void()> fn)
{
    auto *button = new TermButton(label, {.onPressed = std::move(fn), .kind = kind}, actionRow());
    button->setObjectName(name);
    actionRow()->layout()->addWidget(button);
    return button;
}

// Throws the shown rows and buttons away and builds them anew from the board. Without a board or
// request it stops after the clearing, with an empty chip and no buttons.
void WorkRequestDialog::rebuild()
{
    // Hidden first because it stays a child of the content after it leaves the layout; a pending
    // request shows it again below.
    m_reason->hide();
    dropChildren(m_rows, 0, m_reason);
    dropChildren(actionRow()->layout(), 1, nullptr); // the stretch stays first
    const WorkRequest *request = m_board ? m_board->byId(m_id) : nullptr;
    if (!request) {
        m_chip->setText(QString());
        return;
    }
    WorkBoard &board = *m_board;
    const QString id = m_id;
    // Taken once, so the chip and the time row give the same number.
    const qint64 left = board.remainingMinutes(*request);

    switch (request->state) {
    case WorkState::pending:
        m_chip->setText(m_l10n.workStatePending());
        m_chip->role(&Sem::warn);
        break;
    case WorkState::rejected:
        m_chip->setText(m_l10n.workStateRejected());
        m_chip->role(&Sem::muted);
        break;
    case WorkState::active:
        m_chip->setText(m_l10n.workActiveLeft(left));
        m_chip->role(&Sem::ai);
        break;
    case WorkState::ended:
        m_chip->setText(m_l10n.workStateEnded());
        m_chip->role(&Sem::muted);
        break;
    }
    // The frame paints from the text's colour, so it needs its own repaint after a role change.
    m_chip->parentWidget()->update();

    addRow(m_l10n.workRowHosts(), new WorkHostLine(workHosts(m_services, m_l10n, *request)));
    addTextRow(m_l10n.workRowPurpose(), request->purpose);
    QStringList steps;
    for (int i = 0; i < request->steps.size(); ++i)
        steps << m_l10n.workStep(i + 1, request->steps[i]);
    addTextRow(m_l10n.workRowSteps(), steps.join(QLatin1Char('\n')));
    addTextRow(m_l10n.workRowRollback(), request->rollback);
    if (request->uploadRoot)
        addTextRow(m_l10n.workRowUpload(), *request->uploadRoot, true);

    if (request->state == WorkState::pending) {
        auto *time = new QWidget;
        auto *column = new QVBoxLayout(time);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        QList<std::pair<int, QString>> options;
        // The asked minutes carry their own wording, so the request stays recognisable after
        // another choice is picked.
        for (int minutes : minuteChoices(request->minutes))
            options.append({minutes, minutes == request->minutes ? m_l10n.workAskedMinutes(minutes)
                                                                 : m_l10n.workMinutes(minutes)});
        auto *choice = new TermSegmented<int>(
            m_picked.value_or(request->minutes), options, [this](const int &minutes) { pick(minutes); }, true, time);
        choice->setObjectName(QStringLiteral("workMinutesChoice"));
        column->addWidget(choice, 0, Qt::AlignLeft);
        auto *note = new StyledText(m_l10n.workTimeNote(), time);
        note->size(12).role(&Sem::muted).wrap();
        growWithLines(note);
        column->addWidget(note);
        addRow(m_l10n.workRowTime(), time);
    } else if (request->state == WorkState::active && request->approvedAt && request->until) {
        addTextRow(m_l10n.workRowTime(),
                   m_l10n.workRunning(workClock(*request->approvedAt), workClock(*request->until), left));
    } else {
        // Rejected and ended requests come here, as does an active one that lacks either time: the
        // approved minutes, else the asked ones.
        addTextRow(m_l10n.workRowTime(), m_l10n.workTabLeft(request->approvedMinutes.value_or(request->minutes)));
    }
    if (request->moreTimeWaits()) {
        // `moreTimeWaits()` must imply that `moreTime` holds a value, since it is read unchecked
        // here and for the extend button.
        auto *note = new TermNote(m_l10n.workMoreAsked(request->moreTime->minutes, request->moreTime->reason),
                                  TermNoteKind::warn, {}, content());
        note->setObjectName(QStringLiteral("workMoreNote"));
        m_rows->addWidget(note);
    }
    if (request->rejectReason)
        addTextRow(m_l10n.workReject(), *request->rejectReason);
    if (request->result) {
        auto *result = new StyledText(m_l10n.workResult(*request->result), content());
        result->setObjectName(QStringLiteral("workResultLine"));
        result->size(13).role(&Sem::text).wrap();
        growWithLines(result);
        m_rows->addWidget(result);
    }
    if (request->state == WorkState::pending) {
        m_rows->addWidget(m_reason);
        m_reason->show();
    }

    // The handlers keep this guard and the id, not `request`, which points into the board and may
    // be stale by the time of a click.
    QPointer<WorkBoard> guard = m_board;
    switch (request->state) {
    case WorkState::pending: {
        action(QStringLiteral("workDialogReject"), m_l10n.workReject(), TermButtonKind::normal, [this, guard, id] {
            // Copied before the board is told, since a board change can rebuild the dialog in the
            // middle of the call.
            const QString reason = m_reason->text();
            if (guard)
                guard->reject(id, reason);
            DialogRoute::pop(this);
        });
        const int minutes = m_picked.value_or(request->minutes);
        action(QStringLiteral("workDialogApprove"), m_l10n.workApproveFor(minutes), TermButtonKind::primary,
                              [this, guard, id, minutes] {
                                  if (guard)
                                      guard->approve(id, minutes);
                                  DialogRoute::pop(this);
                              });
        break;
    }
    case WorkState::active: {
        const bool asked = request->moreTimeWaits();
        if (asked) {
            // Declining and extending leave the dialog open; the board's change signal then
            // redraws it.
            action(QStringLiteral("workDialogDecline"), m_l10n.workDecline(), TermButtonKind::normal, [guard, id] {
                if (guard)
                    guard->declineMoreTime(id);
            });
        }
        // An ask for 25 more offers 25 as the primary action; without an ask the button offers 10
        // in the normal style.
        const int minutes = asked ? request->moreTime->minutes : 10;
        action(QStringLiteral("workDialogExtend"), m_l10n.workExtendBy(minutes),
                              asked ? TermButtonKind::primary : TermButtonKind::normal, [guard, id, minutes] {
                                  if (guard)
                                      guard->extend(id, minutes);
                              });
        action(QStringLiteral("workDialogEnd"), m_l10n.workEndNow(), TermButtonKind::danger, [this, guard, id] {
            if (guard)
                guard->end(id);
            DialogRoute::pop(this);
        });
        break;
    }
    case WorkState::rejected:
    case WorkState::ended:
        action(QStringLiteral("workDialogClose"), m_l10n.dialogClose(), TermButtonKind::normal,
                              [this] { DialogRoute::pop(this); });
        break;
    }
    updateGeometry();
}

QCoro::Task<> showWorkRequestDialog(QWidget *context, const Services &services, QString requestId)
{
    WorkBoard *board = services.find<WorkBoard>();
    // Checked before the id is moved into the dialog; an unknown request completes at once without
    // a window.
    if (!board || !board->byId(requestId))
        co_return;
    auto *dialog = new WorkRequestDialog(*board, services, AppLocalizations::of(context), std::move(requestId));
    auto showing = showTermDialog(context, dialog);
    co_await showing;
}

} // namespace vt
