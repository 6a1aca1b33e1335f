/*
 * Shows the open sync conflicts one at a time as a table of differing fields and settles the shown
 * one by the copy chosen. rebuild is the centre: it reads the conflicts from ItemSync, keeps the
 * index in range, has conflictRows turn the two copies into text and has showRows replace the
 * table when that text changed. It runs from the constructor, on each ItemSync notification, on
 * moving to the next conflict and at the start and end of a choice. Between runs the dialog keeps
 * just the index, the shown id and rows, the busy flag and the error, and applyState derives the
 * buttons from them.
 */
#include "features/sync/conflict_dialog.h"

#include "app/core/services.h"
#include "domain/async/detached.h"
#include "domain/models/api_failure.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/theme/painting.h"

#include <QGridLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vt {

Q_LOGGING_CATEGORY(lcConflicts, "vt.features.sync.conflicts")

namespace {

constexpr int labelColumnWidth = 132;
constexpr int cellPadding = 10; // above and below a row's text
constexpr int tableRadius = 12;

// What a special cell says, for its colour; ordinary values are `text`.
SemRole cellRole(const AppLocalizations &l10n, const QString &cell)
{
    // Matched by text because a ConflictRow carries only strings. conflictRows has to write these
    // same localized strings, or a special cell falls through to the colour of ordinary text.
    if (cell == l10n.conflictDeleted())
        return &Sem::danger;
    if (cell == l10n.conflictUnreadable())
        return &Sem::warn;
    if (cell == l10n.conflictChanged())
        return &Sem::muted;
    if (cell == l10n.valueEmpty())
        return &Sem::faint;
    return &Sem::text;
}

// A table cell: wrapping text whose least height is one line, so that its row takes the height
// the text needs at the column's width, not at whatever width the cell had before layout.
class ConflictCell : public StyledText
{
public:
    using StyledText::StyledText;
    QSize minimumSizeHint() const override { return {0, heightFor(width(), 1)}; }
};

// The three-column table in a rounded, bordered box: the head row on a sunken band, then one row
// per differing field with a hairline between rows. Cells are plain text, never markup.
class ConflictTable : public QWidget
{
public:
    ConflictTable(const AppLocalizations &l10n, const std::vector<ConflictRow> &rows, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_grid(new QGridLayout(this))
    {
        setObjectName(QStringLiteral("conflictTable"));
        m_grid->setContentsMargins(16, cellPadding, 16, cellPadding);
        m_grid->setHorizontalSpacing(16);
        // The gap between rows is the padding below one row plus the padding above the next, 20 in
        // total; ruleBelow puts the hairline in its middle.
        m_grid->setVerticalSpacing(2 * cellPadding);
        m_grid->setColumnMinimumWidth(0, labelColumnWidth);
        m_grid->setColumnStretch(1, 1);
        m_grid->setColumnStretch(2, 1);

        // The head must be added first: paintEvent fills the band down to ruleBelow(0), so it
        // takes row 0 for the head.
        addRow({QString(), l10n.conflictThisMachine(), l10n.conflictServer()}, QStringLiteral("conflictHead"), l10n, true);
        for (const ConflictRow &row : rows)
            addRow(row, QStringLiteral("conflictCell"), l10n, false);
        // Height beyond the rows' own stays below the last row.
        m_grid->setRowStretch(m_grid->rowCount(), 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QPainterPath clip;
        // Inset by half a pixel so that the clip runs along the middle of the 1-pixel border; the
        // band and the hairlines then end under the border and do not show outside the round
        // corners.
        clip.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), tableRadius, tableRadius);
        p.save();
        p.setClipPath(clip);
        QColor band = sem.sunken;
        band.setAlphaF(sem.isDark ? 0.6f : 0.75f);
        p.fillRect(QRectF(0, 0, width(), ruleBelow(0)), band);
        p.setPen(QPen(sem.line, 1));
        // Hairlines are drawn without antialiasing, so that each stays one sharp pixel row and is
        // not smeared over two.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Stops before the last row, which has no line below it: a head and 3 rows make 4 entries
        // and 3 lines. Writing r + 1 also avoids the unsigned wrap that size() - 1 would give for
        // an empty list.
        for (std::size_t r = 0; r + 1 < m_cells.size(); ++r) {
            const int y = ruleBelow(r);
            p.drawLine(QPoint(0, y), QPoint(width(), y));
        }
        // Drops the clip and brings antialiasing back, both needed for the border: clipped, it
        // would lose its outer half.
        p.restore();
        paintRoundedBox(p, box, tableRadius, QColor(), sem.line, 1);
    }

private:
    void addRow(const ConflictRow &row, const QString &name, const AppLocalizations &l10n, bool head)
    {
        // The index in m_cells is also the grid row, and ruleBelow depends on the two staying
        // equal. Rows are therefore only appended, and only here.
        const int r = int(m_cells.size());
        std::array<QWidget *, 3> cells{};
        const QString texts[] = {row.label, row.local, row.remote};
        for (int column = 0; column < 3; ++column) {
            auto *cell = new ConflictCell(texts[column], this);
            cell->setObjectName(head ? name
                                     : column == 0
                                    ? QStringLiteral("conflictLabel")
                                    : column == 1
                                    ? QStringLiteral("conflictLocal")
                                    : QStringLiteral("conflictRemote"));
            if (head)
                cell->size(12).weight(500).role(&Sem::muted);
            else if (column == 0)
                cell->size(12.5).weight(500).role(&Sem::textSub);
            else
                cell->size(13).role(cellRole(l10n, texts[column]));
            // Caps a row's height: a label wraps to at most 2 lines, a value to 4. Top alignment
            // keeps a short cell level with the first line of a longer neighbour.
            cell->lineHeight(1.45).wrap().maxLines(column == 0 ? 2 : 4).align(Qt::AlignLeft | Qt::AlignTop);
            if (column == 0) {
                cell->setFixedWidth(labelColumnWidth);
            } else {
                // The two sides share the width evenly, whatever their texts would like.
                cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            }
            m_grid->addWidget(cell, r, column, Qt::AlignTop);
            cells[std::size_t(column)] = cell;
        }
        m_cells.push_back(cells);
    }

    // Halfway between a row's lowest text and the next row's top.
    int ruleBelow(std::size_t row) const
    {
        // QRect::bottom() is top + height - 1, hence the + 1. A cell at y 10 with height 20 gives
        // 29 + 1 = 30; with the next row starting at 50, the line falls at (30 + 50) / 2 = 40, ten
        // pixels from either text.
        int bottom = 0;
        for (const QWidget *cell : m_cells[row])
            bottom = std::max(bottom, cell->geometry().bottom() + 1);
        // No next row to measure against, as when the table holds only its head: the padding alone
        // sets the edge.
        if (row + 1 >= m_cells.size())
            return bottom + cellPadding;
        int top = height();
        for (const QWidget *cell : m_cells[row + 1])
            top = std::min(top, cell->geometry().top());
        return (bottom + top) / 2;
    }

    QGridLayout *m_grid;
    std::vector<std::array<QWidget *, 3>> m_cells;
};

// Holds the table at its full height while there is room and scrolls it when the dialog is held
// to the window's height, so the actions stay in reach for an item of many fields.
class ConflictScroll : public QScrollArea
{
public:
    explicit ConflictScroll(QWidget *parent = nullptr)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("conflictScroll"));
        setFrameShape(QFrame::NoFrame);
        // The table follows the viewport's width, so with the horizontal bar off long values wrap
        // instead of running out of sight.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Focus goes to the actions; the wheel still scrolls.
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        QWidget *table = widget();
        if (!table)
            return {0, 0};
        // The width the table gets: the viewport's once laid out, before that the dialog's inner width.
        const int w = testAttribute(Qt::WA_Resized) ? viewport()->width() : ConflictDialog::dialogWidth - 2 * 25;
        // Before layout the width is 600 - 2 * 25 = 550, so the first hint already counts the
        // lines the text wraps to at about the final width.
        return {w, table->heightForWidth(w)};
    }
    // Lets the dialog squeeze a long table but not a short one: a hint of 90 stays 90, a hint of
    // 900 may shrink to 160 and scroll.
    QSize minimumSizeHint() const override { return {0, std::min(sizeHint().height(), 160)}; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        // In a scroll area this event reports the viewport's size, the same width sizeHint reads.
        // It therefore also comes when the vertical bar appears and takes width from the text. A
        // change of height alone is ignored below, since the hint does not depend on it.
        QScrollArea::resizeEvent(e);
        // The table's height depends on the width: a new width is a new hint.
        if (e->size().width() != e->oldSize().width())
            updateGeometry();
    }
};

QString failureTextOf(const AppLocalizations &l10n, std::exception_ptr failure)
{
    // An exception_ptr can be examined only by rethrowing it, so `failure` must hold an exception.
    // Handlers are tried in order, which gives ApiOffline its own text ahead of ApiFailure; an
    // unlisted type leaves the try block and gets the general description.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiOffline &) {
        return l10n.conflictOffline();
    } catch (const ApiFailure &f) {
        return f.text();
    } catch (const StateError &e) {
        return e.message();
    } catch (...) {
    }
    return describeException(failure);
}

} // namespace

std::vector<ConflictRow> conflictRows(const AppLocalizations &l10n, const ItemConflict &conflict,
                                      const NameLookup &lookup)
{
    // A deleted side is passed on as no copy, even if the conflict still carries one, so its old
    // values do not enter the comparison.
    const std::optional<Json> local = conflict.localDeleted ? std::nullopt : conflict.local;
    const std::optional<Json> remote = conflict.remoteDeleted ? std::nullopt : conflict.remote;
    auto cell = [&](bool deleted, const std::optional<Json> &copy, const std::optional<ItemField> &field) {
        // The order matters: a deleted side also has no copy, so asking for the copy first would
        // call it unreadable. If this machine deleted an item whose server title is "a", the
        // title's row reads as deleted on the left and "a" on the right.
        if (deleted)
            return l10n.conflictDeleted();
        if (!copy)
            return l10n.conflictUnreadable();
        if (!field)
            return l10n.valueEmpty();
        // The secret itself never enters a row; the cell only says that it changed.
        if (field->secret)
            return l10n.conflictChanged();
        return field->value;
    };
    std::vector<ConflictRow> rows;
    for (const FieldPair &pair : differingFields(l10n, conflict.kind, local, remote, lookup)) {
        // A pair must have at least one side, since the second is dereferenced when the first is
        // missing. The label comes from this machine's field when both exist.
        const ItemField &named = pair.first ? *pair.first : *pair.second;
        rows.push_back(ConflictRow{named.label, cell(conflict.localDeleted, local, pair.first),
                                   cell(conflict.remoteDeleted, remote, pair.second)});
    }
    return rows;
}

// The widgets made ahead of the dialog. The base class needs the content and the buttons in its
// constructor, which runs before the dialog's own members are set, so the public constructor
// builds them first and delegates; the private one then hands the same pointers to the base and to
// the members.
struct ConflictDialog::Parts {
    QWidget *content;
    StyledText *body;
    StyledText *position;
    QVBoxLayout *tableSlot;
    TermNote *note;
    TermButton *next;
    TermButton *keepServer;
    TermButton *keepLocal;

    static Parts make(const AppLocalizations &l10n)
    {
        Parts parts;
        parts.content = new QWidget;
        parts.content->setObjectName(QStringLiteral("conflictContent"));
        auto *column = new QVBoxLayout(parts.content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        parts.body = new StyledText;
        parts.body->setObjectName(QStringLiteral("conflictBody"));
        parts.body->size(13).lineHeight(1.6).role(&Sem::textSub).letterSpacing(-0.07).wrap();
        column->addWidget(parts.body);

        parts.position = new StyledText;
        parts.position->setObjectName(QStringLiteral("conflictPosition"));
        parts.position->size(12).weight(500).role(&Sem::muted);
        column->addSpacing(10);
        column->addWidget(parts.position);

        column->addSpacing(12);
        parts.tableSlot = new QVBoxLayout;
        parts.tableSlot->setContentsMargins(0, 0, 0, 0);
        column->addLayout(parts.tableSlot, 1);

        parts.note = new TermNote(QString(), TermNoteKind::error);
        parts.note->setObjectName(QStringLiteral("conflictError"));
        column->addSpacing(12);
        column->addWidget(parts.note);

        parts.next = new TermButton(l10n.conflictNext());
        parts.next->setObjectName(QStringLiteral("conflictNext"));
        parts.keepServer = new TermButton(l10n.conflictKeepServer());
        parts.keepServer->setObjectName(QStringLiteral("conflictKeepServer"));
        parts.keepLocal = new TermButton(l10n.conflictKeepLocal(), {.primary = true});
        parts.keepLocal->setObjectName(QStringLiteral("conflictKeepLocal"));
        return parts;
    }

    TermDialog::Options options() const
    {
        return {.actions = {next, keepServer, keepLocal}, .content = content, .maxWidth = ConflictDialog::dialogWidth};
    }
};

ConflictDialog::ConflictDialog(const Services &services, const AppLocalizations &l10n,
                               const std::optional<QString> &startAt, QWidget *parent)
    : ConflictDialog(Parts::make(l10n), services, l10n, startAt, parent)
{
}

ConflictDialog::ConflictDialog(Parts parts, const Services &services, const AppLocalizations &l10n,
                               const std::optional<QString> &startAt, QWidget *parent)
    : TermDialog(l10n.conflictTitle(), parts.options(), parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_sync(services.get<ItemSync>())
    , m_body(parts.body)
    , m_position(parts.position)
    , m_tableSlot(parts.tableSlot)
    , m_note(parts.note)
    , m_next(parts.next)
    , m_keepServer(parts.keepServer)
    , m_keepLocal(parts.keepLocal)
{
    setObjectName(QStringLiteral("conflictDialog"));
    // The id only picks the starting index. If that conflict is no longer open, or was never
    // there, the dialog starts at the first.
    if (startAt) {
        const std::vector<ItemConflict> open = m_sync.conflicts();
        const auto at = std::find_if(open.begin(), open.end(), [&](const ItemConflict &c) { return c.id == *startAt; });
        m_index = at == open.end() ? 0 : int(at - open.begin());
    }
    services.watch<ItemSync>(this, [this] { rebuild(); });
    rebuild();
}

void ConflictDialog::showNext()
{
    const int count = int(m_sync.conflicts().size());
    if (m_busy || count == 0)
        return;
    // Wraps around: with 3 conflicts, index 2 goes to (2 + 1) % 3 = 0. The return above keeps the
    // divisor from being zero.
    m_index = (m_index + 1) % count;
    rebuild();
}

void ConflictDialog::choose(bool keepLocal)
{
    // One choice at a time, and only for a conflict on screen; m_shownId is empty once the list
    // is.
    if (m_busy || !m_shownId)
        return;
    // Set before the rebuild, so that the buttons reflect it before resolve starts. Both outcomes
    // below clear it ahead of their own rebuild; left set, it would block every later choice.
    m_busy = true;
    m_error.reset();
    rebuild();
    runFor(
        this, m_sync.resolve(*m_shownId, keepLocal),
        [this] {
            m_busy = false;
            rebuild();
        },
        [this](std::exception_ptr failure) {
            qCInfo(lcConflicts).noquote() << QStringLiteral("충돌 고르기 실패: ") + briefFailure(failure);
            m_error = failureTextOf(m_l10n, failure);
            m_busy = false;
            rebuild();
        });
}

void ConflictDialog::rebuild()
{
    // A copy of the list for this run; `shown` below refers into it, so it has to live until the
    // function ends.
    const std::vector<ItemConflict> open = m_sync.conflicts();
    const int count = int(open.size());
    content()->setVisible(count > 0);
    if (count == 0) {
        // Clearing the id makes choose return early, and applyState(0) takes the handlers off the
        // buttons while the dialog waits to close. The constructor can come here too, before the
        // dialog is shown, so the pop must wait for the event loop. With `this` as the timer's
        // context it is dropped if the dialog is destroyed first.
        m_shownId.reset();
        applyState(0);
        // Settled wherever it was settled: the dialog goes once the frame that showed it is done.
        QTimer::singleShot(0, this, [this] { DialogRoute::pop(this); });
        return;
    }
    // Conflicts may have left since the last run: index 2 with 2 left becomes 1. When the shown
    // one leaves from the middle, the same index now falls on the one after it.
    m_index = std::clamp(m_index, 0, count - 1);
    const ItemConflict &shown = open[std::size_t(m_index)];
    m_shownId = shown.id;
    m_body->setText(m_l10n.conflictBody(itemKindName(m_l10n, shown.kind)));
    // The index counts from 0 and the text from 1, so index 0 of 3 is shown as 1 of 3. With a
    // single conflict the position is hidden.
    m_position->setText(m_l10n.findCount(m_index + 1, count));
    m_position->setVisible(count > 1);
    std::vector<ConflictRow> rows = conflictRows(m_l10n, shown, itemNameLookup(m_services));
    // Equal rows keep the table and its scroll position, so a notification about something else
    // does not throw the reader back to the top. The check of m_scroll makes the first table even
    // when the rows are empty, as m_rows is at the start.
    if (!m_scroll || rows != m_rows)
        showRows(rows);
    m_rows = std::move(rows);
    m_note->setText(m_error.value_or(QString()));
    m_note->setVisible(m_error.has_value());
    applyState(count);
}

void ConflictDialog::showRows(const std::vector<ConflictRow> &rows)
{
    if (!m_scroll) {
        m_scroll = new ConflictScroll(content());
        m_tableSlot->addWidget(m_scroll);
    }
    // Only the table is replaced: the scroll area stays, so the dialog does not flicker between conflicts.
    auto *table = new ConflictTable(m_l10n, rows);
    // setWidget deletes the table held before and turns on background filling for the new one, so
    // the next line has to come after it.
    m_scroll->setWidget(table);
    table->setAutoFillBackground(false); // the scroll area fills what it holds; the table lies on the card
    m_scroll->verticalScrollBar()->setValue(0);
    // The new table may have another height, and the layout asks for the hint again only when
    // told.
    m_scroll->updateGeometry();
}

void ConflictDialog::applyState(int count)
{
    m_next->setVisible(count > 1);
    // An empty function takes the handler away. Moving on needs a second conflict and no choice
    // under way.
    m_next->setOnPressed(m_busy || count < 2 ? std::function<void()>() : [this] { showNext(); });
    m_keepServer->setOnPressed(m_busy || count == 0 ? std::function<void()>() : [this] { choose(false); });
    // Unlike the other two, this button keeps its handler while busy and shows the busy state
    // instead; a press in that time ends at the m_busy check in choose.
    m_keepLocal->setOnPressed(count == 0 ? std::function<void()>() : [this] { choose(true); });
    m_keepLocal->setBusy(m_busy);
}

// The dialog keeps references to `services` and to the localizations, so both must outlive it.
// `item` is taken by value, since a coroutine's reference parameters are not kept alive while it
// is suspended.
QCoro::Task<> showConflictDialog(QWidget *host, const Services &services, std::optional<QString> item)
{
    auto *dialog = new ConflictDialog(services, AppLocalizations::of(host), item);
    auto showing = showTermDialog(host, dialog, true);
    co_await showing;
}

} // namespace vt
