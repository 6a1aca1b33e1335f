/*
 * Turns the hub's stored pairings and live connections into a table of agents and carries out
 * rename, disconnect and unpair from its rows. Nothing is updated in place: a change in the hub,
 * the work board or the note runs rebuild(), which clears the column, takes fresh rows from
 * rowsOf() and builds each with buildRow(). Row buttons hold their own copy of the row data, since
 * the list they were built from is gone by the time they are pressed. Rename and unpair first wait
 * for a dialog and call the hub only once it has been answered.
 */
#include "features/ai/connected_tab.h"

#include "app/agents/work_board.h"
#include "app/core/services.h"
#include "domain/async/detached.h"
#include "domain/rules/utf16_cut.h"
#include "features/ai/pairing_dialog.h"
#include "features/hosts/host_form_parts.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/length_limit.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcAiConnected, "vt.features.ai.connected")

namespace {

constexpr int aiStateWidth = 130;
constexpr int aiSessionsWidth = 80;
constexpr int aiWorkWidth = 120;
constexpr int aiPairedAtWidth = 90;
constexpr int aiActionsWidth = 230;

QWidget *aiFixedCell(QWidget *cell, int width)
{
    cell->setFixedWidth(width);
    return cell;
}

StyledText *aiCellText(const QString &text, QWidget *parent, SemRole role = &Sem::text)
{
    auto *label = new StyledText(text, parent);
    label->size(13).role(role).maxLines(1);
    return label;
}

QString aiDash()
{
    return QStringLiteral("—");
}

} // namespace

// Works in three passes, so stored pairings come first, then connections allowed for themselves
// only, then those without a pairing. A stored pairing gets a row even when nothing is connected;
// the other two kinds get one row per connection. With stored pairings A and B, A on connections 3
// and 7, and an unpaired connection 9, the result is A with [3, 7], B offline with an empty list,
// and a row for 9 without an aiId.
QList<ConnectedTab::RowData> ConnectedTab::rowsOf(const McpHub &hub, const AppLocalizations &l10n)
{
    const QList<std::shared_ptr<const McpConnection>> live = hub.connections();
    QList<RowData> rows;
    for (const PairedAi &paired : hub.paired()) {
        RowData row;
        row.aiId = paired.id;
        for (const auto &connection : live) {
            // A connection allowed for itself only also carries a paired id, so it is kept out
            // here and gets its own row in the next pass.
            if (connection->paired && connection->paired->id == paired.id
                && !connection->pairedForThisConnectionOnly()) {
                // Several connections can share this row; the executable shown is that of the
                // first match.
                if (row.connections.isEmpty())
                    row.exe = connection->peer.parent;
                row.connections << connection->id;
            }
        }
        row.name = paired.shownName();
        row.paired = paired;
        row.state = row.connections.isEmpty() ? l10n.aiStateOffline() : l10n.aiStateConnected();
        rows << row;
    }
    for (const auto &connection : live) {
        if (!connection->pairedForThisConnectionOnly())
            continue;
        RowData row;
        // Only aiId is filled and row.paired stays empty: sessions and work can be looked up, but
        // rename and unpair are not offered. This relies on pairedForThisConnectionOnly() being
        // true only when paired is set.
        row.aiId = connection->paired->id;
        row.connections << connection->id;
        row.exe = connection->peer.parent;
        row.name = connection->shownName();
        row.once = true;
        row.state = l10n.aiStateOnce();
        rows << row;
    }
    for (const auto &connection : live) {
        if (connection->paired)
            continue;
        RowData row;
        row.connections << connection->id;
        row.exe = connection->peer.parent;
        row.name = connection->shownName();
        // Without an aiId the sessions and work cells of this row show a dash.
        row.state = connection->denied ? l10n.aiStateDenied() : l10n.aiStateAsking();
        rows << row;
    }
    return rows;
}

// The hub and the work board may be null: rebuild() then treats the hub as having no rows, and
// buildRow() shows no work. The column must be set before rebuild() runs, because that starts by
// clearing it.
ConnectedTab::ConnectedTab(const Services &services, const AppLocalizations &l10n, std::function<void()> showGuide,
                           QWidget *parent)
    : QWidget(parent)
    , m_hub(services.find<McpHub>())
    , m_work(services.find<WorkBoard>())
    , m_l10n(l10n)
    , m_showGuide(std::move(showGuide))
{
    setObjectName(QStringLiteral("aiConnectedTab"));
    m_column = tightColumn(this);
    services.watch<McpHub>(this, [this] { rebuild(); });
    services.watch<WorkBoard>(this, [this] { rebuild(); });
    rebuild();
}

QList<QWidget *> ConnectedTab::rowViews() const
{
    if (!m_body)
        return {};
    // The rows are direct children of m_body, created in list order, so they come back from top to
    // bottom.
    return m_body->findChildren<QWidget *>(QStringLiteral("aiRow"), Qt::FindDirectChildrenOnly);
}

void ConnectedTab::setNote(const QString &note)
{
    m_note = note;
    rebuild();
}

void ConnectedTab::rebuild()
{
    clearColumn(m_column);
    // The old body goes with the column's contents, so the pointer is reset at once. It stays null
    // in the empty state, which is how rowViews() knows there are no rows.
    m_body = nullptr;
    const QList<RowData> rows = m_hub ? rowsOf(*m_hub, m_l10n) : QList<RowData>();
    // The empty state needs both no rows and no note. After the last pairing is unpaired the note
    // is set, so the list layout is kept, with the note on top and the aiNoRows line where the
    // rows would be.
    if (rows.isEmpty() && m_note.isEmpty()) {
        auto *button = new TermButton(m_l10n.aiShowGuide(), {.onPressed =
                                                                 [this] {
                                                                     if (m_showGuide)
                                                                         m_showGuide();
                                                                 },
                                                             .primary = true});
        button->setObjectName(QStringLiteral("aiShowGuide"));
        auto *empty =
            new EmptyState(shellIcon(ShellIcon::agent), m_l10n.aiEmptyTitle(), m_l10n.aiEmptyHint(), button, this);
        empty->setObjectName(QStringLiteral("aiEmpty"));
        m_column->addWidget(empty, 1);
        return;
    }
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("aiList"));
    auto *list = tightColumn(m_body);
    if (!m_note.isEmpty()) {
        auto *note = new TermNote(m_note, TermNoteKind::info, {}, m_body);
        note->setObjectName(QStringLiteral("aiNote"));
        list->addWidget(note);
        list->addSpacing(16);
    }
    auto *head = new QWidget(m_body);
    head->setObjectName(QStringLiteral("aiListHead"));
    auto *headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(4, 8, 4, 8);
    headLine->setSpacing(12);
    const auto headText = [head](const QString &text) {
        auto *label = new StyledText(text, head);
        label->size(12).weight(500).role(&Sem::muted);
        return label;
    };
    headLine->addWidget(headText(m_l10n.keyName()), 1);
    headLine->addWidget(aiFixedCell(headText(m_l10n.aiColState()), aiStateWidth));
    headLine->addWidget(aiFixedCell(headText(m_l10n.aiColSessions()), aiSessionsWidth));
    headLine->addWidget(aiFixedCell(headText(m_l10n.aiColWork()), aiWorkWidth));
    headLine->addWidget(aiFixedCell(headText(m_l10n.aiColPairedAt()), aiPairedAtWidth));
    // An empty cell stands over the row buttons. Without it the name heading would be 242 pixels
    // wider than the name cells (230 and one gap of 12) and the other headings would shift right.
    headLine->addWidget(aiFixedCell(new QWidget(head), aiActionsWidth));
    list->addWidget(head);
    list->addWidget(new HRule(m_body));
    for (const RowData &row : rows) {
        list->addWidget(buildRow(row, m_body));
        list->addWidget(new HRule(m_body));
    }
    if (rows.isEmpty()) {
        auto *none = new StyledText(m_l10n.aiEmptyTitle(), m_body);
        none->setObjectName(QStringLiteral("aiNoRows"));
        none->size(13).role(&Sem::muted);
        list->addSpacing(16);
        list->addWidget(none);
    }
    list->addSpacing(16);
    auto *hint = new StyledText(m_l10n.aiListHint(), m_body);
    hint->setObjectName(QStringLiteral("aiListHint"));
    hint->size(12).lineHeight(1.6).role(&Sem::muted).wrap();
    list->addWidget(hint);
    list->addStretch(1);
    m_column->addWidget(new FormScroll(m_body, 800, this), 1);
}

// Session count and remaining work time are read from the hub and the work board while the row is
// built, so they are as recent as the last rebuild().
QWidget *ConnectedTab::buildRow(const RowData &row, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("aiRow"));
    auto *line = new QHBoxLayout(view);
    line->setContentsMargins(4, 12, 4, 12);
    line->setSpacing(12);

    // Names, paths and signature labels come from the client: plain text only.
    auto *nameCell = new QWidget(view);
    auto *nameColumn = tightColumn(nameCell);
    nameColumn->setSpacing(3);
    auto *name = new StyledText(QStringLiteral("◆ ") + row.name, nameCell);
    name->setObjectName(QStringLiteral("aiRowName"));
    name->size(14).weight(700).maxLines(1);
    nameColumn->addWidget(name);
    // The path of the live executable wins, then the one stored with the pairing, so an offline
    // row still shows where its client was. Only a row with neither falls back to the unknown
    // label.
    QString detail = row.exe && row.exe->path ? *row.exe->path
                     : row.paired             ? row.paired->exePath
                                              : m_l10n.pairUnknown();
    std::optional<QString> signature;
    // A live executable is judged by its present signature. An offline row has only the team
    // stored with the pairing, and shows no signature part if there is none.
    if (row.exe)
        signature = signatureLabel(m_l10n, *row.exe);
    else if (row.paired && row.paired->team)
        signature = m_l10n.pairSigTeam(*row.paired->team);
    if (signature)
        detail += QStringLiteral(" · ") + *signature;
    auto *exe = new StyledText(detail, nameCell);
    exe->setObjectName(QStringLiteral("aiRowExe"));
    exe->size(12).mono().role(&Sem::muted).maxLines(1).wrap();
    nameColumn->addWidget(exe);
    line->addWidget(nameCell, 1);

    auto *state = aiCellText(row.state, view);
    state->setObjectName(QStringLiteral("aiRowState"));
    line->addWidget(aiFixedCell(state, aiStateWidth));

    // Zero stands both for no sessions and for a count that can't be asked for (no aiId, hub or
    // tools); both show as a dash.
    const int sessions = row.aiId && m_hub && m_hub->tools ? m_hub->tools->mySessionCount(*row.aiId) : 0;
    auto *sessionsText = aiCellText(sessions > 0 ? QString::number(sessions) : aiDash(), view);
    sessionsText->setObjectName(QStringLiteral("aiRowSessions"));
    line->addWidget(aiFixedCell(sessionsText, aiSessionsWidth));

    const WorkRequest *work = nullptr;
    if (row.aiId && m_work) {
        // The first active request of this client is the one shown; further ones are not listed.
        for (const WorkRequest *request : m_work->active()) {
            if (request->aiClientId == *row.aiId) {
                work = request;
                break;
            }
        }
    }
    auto *workText = work ? aiCellText(m_l10n.workActiveLeft(m_work->remainingMinutes(*work)), view, &Sem::accent)
                          : aiCellText(aiDash(), view);
    if (work)
        workText->weight(600);
    workText->setObjectName(QStringLiteral("aiRowWork"));
    line->addWidget(aiFixedCell(workText, aiWorkWidth));

    // Only a stored pairing has a date. The other rows say instead whether the client was allowed
    // for one connection or has no pairing at all.
    const QString pairedAt = row.paired          ? row.paired->pairedAt.toLocalText(QStringLiteral("MM-dd"))
                                      : row.once ? m_l10n.aiNotRemembered()
                                                 : m_l10n.aiNotPaired();
    auto *pairedText = aiCellText(pairedAt, view, &Sem::textSub);
    pairedText->setObjectName(QStringLiteral("aiRowPairedAt"));
    line->addWidget(aiFixedCell(pairedText, aiPairedAtWidth));

    auto *actions = new QWidget(view);
    auto *actionLine = new QHBoxLayout(actions);
    actionLine->setContentsMargins(0, 0, 0, 0);
    actionLine->setSpacing(6);
    actionLine->addStretch(1);
    // Without a hub the button gets an empty callback, as there would be nothing to carry the
    // action out.
    const auto action = [this, actions](const QString &label, const char *objectName, TermButtonKind kind,
                                        std::function<void()> onPressed) {
        auto *button = new TermButton(
            label, {.onPressed = m_hub ? std::move(onPressed) : std::function<void()>(), .kind = kind, .small = true},
            actions);
        button->setObjectName(QString::fromLatin1(objectName));
        return button;
    };
    // The row is captured by value because the reference points into rebuild()'s local list, which
    // ends before a press can happen.
    if (row.paired)
        actionLine->addWidget(
            action(m_l10n.aiRename(), "aiRowRename", TermButtonKind::normal, [this, row] { renameRow(row); }));
    if (!row.connections.isEmpty())
        actionLine->addWidget(action(m_l10n.aiDisconnect(), "aiRowDisconnect", TermButtonKind::normal,
                                     [this, row] { disconnectRow(row); }));
    if (row.paired)
        actionLine->addWidget(
            action(m_l10n.aiUnpair(), "aiRowUnpair", TermButtonKind::danger, [this, row] { unpairRow(row); }));
    line->addWidget(aiFixedCell(actions, aiActionsWidth));
    return view;
}

void ConnectedTab::renameRow(const RowData &row)
{
    if (!m_hub || !row.paired)
        return;
    const QString id = row.paired->id;
    // The field starts from the stored display name, not from row.name, so saving an untouched
    // field does not turn a name that was merely shown into a stored one.
    auto asking = showTermDialog(this, new RenameDialog(m_l10n, row.paired->displayName.value_or(QString())));
    runFor(
        this, std::move(asking),
        [this, id](const QVariant &result) {
            // An invalid result means the dialog was cancelled. An empty string is valid and is
            // passed on, which is how a display name is cleared.
            if (!result.isValid() || !m_hub)
                return;
            runFor(this, m_hub->rename(id, result.toString()), lcAiConnected());
        },
        lcAiConnected());
}

void ConnectedTab::disconnectRow(const RowData &row)
{
    if (!m_hub)
        return;
    // The disconnect button exists only on rows with connections, so the list holds at least one
    // id, and a client with several connections loses them all in one call.
    m_hub->disconnect(row.connections);
    setNote(m_l10n.aiDisconnected(row.name));
}

void ConnectedTab::unpairRow(const RowData &row)
{
    if (!m_hub || !row.paired)
        return;
    // The id and name are copied because a hub change can rebuild the rows, and with them the
    // callback that holds this row, while the confirmation is open.
    const QString id = row.paired->id;
    const QString name = row.name;
    auto asking = confirm(this, Confirmation{.title = m_l10n.aiUnpairTitle(name),
                                             .body = m_l10n.aiUnpairBody(),
                                             .confirmLabel = m_l10n.aiUnpair(),
                                             .kind = TermButtonKind::dangerFilled});
    runFor(
        this, std::move(asking),
        [this, id, name](bool confirmed) {
            if (!confirmed || !m_hub)
                return;
            // The note is set in the completion callback, so it appears after the hub has finished
            // unpairing and not when the question is answered.
            runFor(
                this, m_hub->unpair(id), [this, name] { setNote(m_l10n.aiUnpaired(name)); }, lcAiConnected());
        },
        lcAiConnected());
}

namespace {

TermTextInput *renameField(const AppLocalizations &l10n, const QString &current)
{
    auto *field = new TermTextInput({.hint = l10n.aiRenameHint(), .autofocus = true});
    field->setObjectName(QStringLiteral("aiRenameField"));
    limitLength(field->lineEdit(), McpHub::maxDisplayName);
    // The length limit covers typing; a longer stored name is cut beforehand, at a character
    // boundary, so that no surrogate pair is split.
    field->setText(leftWholeChars(current, McpHub::maxDisplayName));
    field->setOnSubmitted([field](const QString &text) { DialogRoute::pop(field, text); });
    return field;
}

// Cancel pops without a value and save pops the text, the same result as pressing Enter in the
// field. renameRow() tells the two apart by the validity of the result.
TermDialogOptions renameOptions(const AppLocalizations &l10n, TermTextInput *field)
{
    auto *cancel = new TermButton(l10n.cancel(), {.onPressed = [field] { DialogRoute::pop(field); }});
    cancel->setObjectName(QStringLiteral("aiRenameCancel"));
    auto *save = new TermButton(l10n.aiSave(),
                                {.onPressed = [field] { DialogRoute::pop(field, field->text()); }, .primary = true});
    save->setObjectName(QStringLiteral("aiRenameSave"));
    return {.actions = {cancel, save}, .content = field, .maxWidth = 440};
}

} // namespace

// The field has to exist before the base class is built, since the dialog options contain it and
// their buttons capture it. Delegating creates it first and lets the private constructor both pass
// it on and keep it.
RenameDialog::RenameDialog(const AppLocalizations &l10n, const QString &current, QWidget *parent)
    : RenameDialog(l10n, renameField(l10n, current), parent)
{
}

RenameDialog::RenameDialog(const AppLocalizations &l10n, TermTextInput *field, QWidget *parent)
    : TermDialog(l10n.aiRenameTitle(), renameOptions(l10n, field), parent)
    , m_field(field)
{
    setObjectName(QStringLiteral("aiRenameDialog"));
}

} // namespace vt
