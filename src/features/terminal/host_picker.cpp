/*
 * Offers this machine and the saved hosts in a searchable dialog and opens the chosen one in the
 * workspace. Every change of search text, workspace or host book runs rebuild(), which turns
 * hostPickerSections() into a flat queue; buildMore() makes widgets from that queue in batches.
 * The selection is an index over all picks, built or not, so code that needs its row builds up to
 * it first. Choosing a row ends in open(), which closes the dialog before it opens the terminal.
 * At the end, PickerRequests pushes the dialog when the shell asks for it and its page is visible.
 */
#include "features/terminal/host_picker.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/shell/shell_state.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/rules/host_query.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tag_chip.h"
#include "ui/theme/fonts.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace vt {

namespace {

constexpr qreal kSelectedAlpha = 0.14;
// Serves both as the list's margin and as the space kept above and below a selected row when it is
// scrolled into view.
constexpr int kListInset = 6;
// Rows are made this many at a time, as the list scrolls or the selection moves towards them.
constexpr int kPickerBatch = 50;

// `child` inside a box with the given inner space (text widgets size to their text alone).
QWidget *padded(QWidget *child, int left, int top, int right, int bottom, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    // The layout reparents `child` to the box, so deleting the box deletes both.
    layout->addWidget(child);
    return box;
}

// The grade's colour as a theme role, so the label follows the look it is drawn in.
SemRole gradeRole(ServerGrade grade)
{
    // Development shares the ok role with any value outside the enum.
    switch (grade) {
    case ServerGrade::production:
        return &Sem::danger;
    case ServerGrade::staging:
        return &Sem::warn;
    case ServerGrade::development:
        break;
    }
    return &Sem::ok;
}

} // namespace

QList<HostPickSection> hostPickerSections(const QString &search, const QList<Host> &hosts,
                                          const QStringList &recentHosts,
                                          const std::function<QString(const std::optional<QString> &)> &groupPath,
                                          const AppLocalizations &l10n)
{
    // A search gives one untitled section of matches. Without a search the order is this machine,
    // recent hosts, then groups by path, and a recent host is listed a second time under its
    // group.
    const HostQuery query(search);
    QList<HostPickSection> sections;
    if (!query.isEmpty()) {
        HostPickSection only;
        const QString localText = l10n.pickerThisMachine().toLower();
        // This machine has no tags, so a query with a tag leaves it out; otherwise each word must
        // occur in its lowercased label.
        const bool localMatches = query.tags().isEmpty()
                                  && std::all_of(query.words().begin(), query.words().end(),
                                                 [&](const QString &word) { return localText.contains(word); });
        if (localMatches)
            only.picks.append(HostPick{});
        for (const Host &host : hosts) {
            if (query.matches(host, groupPath(host.groupId)))
                only.picks.append(HostPick{host});
        }
        // Added even without matches; rebuild() skips empty sections, counts no picks and shows
        // the no-match text.
        sections.append(only);
        return sections;
    }

    // A HostPick without a host stands for this machine.
    sections.append(HostPickSection{QString(), {HostPick{}}});
    HostPickSection recent{l10n.pickerRecent(), {}};
    for (const QString &id : recentHosts) {
        // Recent ids keep their order, and those whose host is no longer in the book are passed
        // over.
        const auto found = std::find_if(hosts.begin(), hosts.end(), [&](const Host &h) { return h.id == id; });
        if (found != hosts.end())
            recent.picks.append(HostPick{*found});
    }
    if (!recent.picks.isEmpty())
        sections.append(recent);
    // std::map orders the paths by their UTF-16 code units, so "" (no group) comes first.
    std::map<QString, QList<HostPick>> byPath;
    // Keyed by path text, so groups with the same path share a section; within it hosts keep the
    // order of `hosts`.
    for (const Host &host : hosts)
        byPath[groupPath(host.groupId)].append(HostPick{host});
    for (const auto &[path, picks] : byPath)
        sections.append(HostPickSection{path.isEmpty() ? l10n.pickerNoGroup() : path, picks});
    return sections;
}

QString pickDetail(const Host &host)
{
    // The SSH default port is left out: address "box" shows as "box" on port 22 and as "box:2222"
    // on port 2222.
    return host.port == 22 ? host.address : host.address + u':' + QString::number(host.port);
}

// --- PickRow ---

PickRow::PickRow(const HostPick &pick, ServerGrade grade, const AppLocalizations &l10n, std::function<void()> open,
                 QWidget *parent)
    : QWidget(parent)
    , m_pick(pick)
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("pickRow"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);

    row->addWidget(new GradeBadge(grade, true, this), 0, Qt::AlignVCenter);
    m_name = new StyledText(pick.host ? pick.host->name : l10n.pickerThisMachine(), this);
    m_name->size(14).weight(600).maxLines(1);
    m_name->setObjectName(QStringLiteral("pickName"));
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    m_detail = new StyledText(pick.host ? pickDetail(*pick.host) : l10n.pickerLocalTerminal(), this);
    m_detail->size(13).role(&Sem::muted).maxLines(1);
    m_detail->setObjectName(QStringLiteral("pickDetail"));
    // Takes what is left and gives way first, cut with an ellipsis.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail->setMinimumWidth(24);
    row->addWidget(m_detail, 1, Qt::AlignVCenter);
    if (pick.host) {
        // At most three chips, so a host with many tags doesn't crowd out its name; tags()
        // therefore reports only these.
        const QStringList tags = pick.host->tags.mid(0, 3);
        for (const QString &tag : tags)
            row->addWidget(new TagChip(tag, {}, this), 0, Qt::AlignVCenter);
    }
    m_grade = new StyledText(gradeLabel(l10n, grade), this);
    m_grade->size(12).weight(500).role(gradeRole(grade)).maxLines(1);
    m_grade->align(Qt::AlignRight | Qt::AlignVCenter);
    // The same width in each row, so the grades line up as a column.
    m_grade->setFixedWidth(gradeColumn);
    m_grade->setObjectName(QStringLiteral("pickGrade"));
    row->addWidget(m_grade, 0, Qt::AlignVCenter);
}

void PickRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QString PickRow::name() const
{
    return m_name->text();
}

QString PickRow::detail() const
{
    return m_detail->text();
}

QStringList PickRow::tags() const
{
    QStringList out;
    const auto chips = findChildren<TagChip *>();
    for (const TagChip *chip : chips)
        out << chip->tag();
    return out;
}

QString PickRow::gradeText() const
{
    return m_grade->text();
}

void PickRow::paintEvent(QPaintEvent *)
{
    // An unselected row paints no background and lets the panel's surface show through.
    if (!m_selected)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Tokens::c(this).accent;
    fill.setAlphaF(kSelectedAlpha);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void PickRow::mouseReleaseEvent(QMouseEvent *e)
{
    // Opens on release inside the row, so a press that is dragged off the row opens nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_open) {
        // The row may go with the dialog: keep the action.
        const auto open = m_open;
        open();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// --- HostPicker ---

HostPicker::HostPicker(TerminalWorkspace &workspace, HostBook *hosts, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_hosts(hosts)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("hostPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(l10n.pickerHint());
    m_search->setFont(kestrowTextIn(Qt::black, 15).font());
    m_search->setTextMargins(18, 14, 18, 14);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field holds the focus, so the keys that move and open the selection are caught here
    // before it handles them.
    m_search->installEventFilter(this);
    column->addWidget(m_search);
    column->addWidget(new HRule(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pickerList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list must not take the focus, or typing and the arrow keys would stop reaching the
    // search field.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(kListInset, kListInset, kListInset, kListInset);
    m_listLayout->setSpacing(0);
    // setWidget() turns autoFillBackground on for the widget it takes, so it has to be switched
    // off again afterwards.
    m_scroll->setWidget(m_list);
    // The list lies on the panel's own surface.
    m_list->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    m_noMatch = new StyledText(l10n.hostsNoMatch(), this);
    m_noMatch->setObjectName(QStringLiteral("pickerNoMatch"));
    m_noMatch->size(13).role(&Sem::muted).align(Qt::AlignCenter);
    m_noMatchBox = padded(m_noMatch, 18, 28, 18, 28, this);
    column->addWidget(m_noMatchBox);

    column->addWidget(new HRule(this));
    m_keys = new StyledText(l10n.pickerKeys(), this);
    m_keys->setObjectName(QStringLiteral("pickerKeys"));
    m_keys->size(12).role(&Sem::muted);
    column->addWidget(padded(m_keys, 18, 10, 18, 12, this));

    connect(m_search, &QLineEdit::textChanged, this, [this] {
        // A new search starts at its first match. Rebuilds caused by the workspace or the host
        // book keep the index instead, and selectedIndex() clamps it to the new list.
        m_selected = 0;
        rebuild();
    });
    // The next rows come as the list nears its end.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Fires about one viewport before the end: with a maximum of 1300 and a viewport 300 high,
        // rows are added from value 1000 on.
        if (value + m_scroll->viewport()->height() >= m_scroll->verticalScrollBar()->maximum())
            buildMore();
    });
    connect(&workspace, &TerminalWorkspace::changed, this, &HostPicker::rebuild);
    if (hosts)
        connect(hosts, &HostBook::changed, this, &HostPicker::rebuild);
    rebuild();
}

QSize HostPicker::sizeHint() const
{
    return {panelWidth, QWidget::sizeHint().height()};
}

QStringList HostPicker::sectionTitles() const
{
    // Holds the titles built so far; those still waiting in m_pending are not included.
    QStringList out;
    for (const StyledText *title : m_titles)
        out << title->text();
    return out;
}

int HostPicker::selectedIndex() const
{
    // m_selected may be out of date after the list shrinks: 7 with three picks gives 2. The 0
    // returned for an empty list is no valid row, so callers check for that case.
    return m_pickCount == 0 ? 0 : std::clamp(m_selected, 0, m_pickCount - 1);
}

bool HostPicker::showsNoMatch() const
{
    // Asks for the box's own hidden flag, so the answer also holds before the dialog is on screen.
    return !m_noMatchBox->isHidden();
}

QString HostPicker::keyHelp() const
{
    return m_keys->text();
}

void HostPicker::rebuild()
{
    // open() clears m_workspace, after which the list is no longer rebuilt.
    if (!m_workspace)
        return;
    // deleteLater() keeps the old widgets alive until control is back in the event loop, so the
    // loop below also hides them to take them off the screen at once.
    for (QWidget *w : std::as_const(m_rows))
        w->deleteLater();
    for (QWidget *w : std::as_const(m_titleBoxes))
        w->deleteLater();
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->hide();
        // takeAt() hands over the layout item but not its widget; the closing stretch is an item
        // without a widget.
        delete item;
    }
    // Drops the pointers to the dying widgets; buildMore() also counts from m_rows.size(), which
    // has to start at 0.
    m_rows.clear();
    m_titles.clear();
    m_titleBoxes.clear();

    const QList<Host> hosts = m_hosts ? m_hosts->hosts() : QList<Host>();
    HostBook *book = m_hosts;
    const auto groupPath = [book](const std::optional<QString> &id) { return book ? book->groupPath(id) : QString(); };
    // Without a host book there are no hosts to look recent ids up in, and this machine is the
    // only pick.
    const QStringList recent = m_hosts ? m_workspace->recentHosts() : QStringList();
    const QList<HostPickSection> sections = hostPickerSections(m_search->text(), hosts, recent, groupPath, m_l10n);
    m_pending.clear();
    m_nextPending = 0;
    m_pickCount = 0;
    for (const HostPickSection &section : sections) {
        if (section.picks.isEmpty())
            continue;
        // A title is queued with no pick at all, which differs from a pick without a host: the
        // first becomes a heading, the second the row for this machine.
        if (!section.title.isEmpty())
            m_pending.append({section.title, std::nullopt});
        for (const HostPick &pick : section.picks)
            m_pending.append({QString(), pick});
        // Counts picks and not titles, so a selection index matches the index in m_rows once that
        // row is built.
        m_pickCount += int(section.picks.size());
    }
    // Has to be in the layout before buildMore(), which inserts each widget just ahead of the last
    // item.
    m_listLayout->addStretch(1);
    buildMore();

    const bool empty = m_pickCount == 0;
    m_scroll->setHidden(empty);
    m_noMatchBox->setHidden(!empty);
    m_list->adjustSize();
    const int content = m_listLayout->sizeHint().height();
    // The list is as tall as its built rows up to listMaxHeight, and scrolls beyond that.
    m_scroll->setFixedHeight(std::min(listMaxHeight, content));
    showSelection();
    updateGeometry();
}

void HostPicker::buildMore()
{
    const ServerGrade localGrade = m_workspace ? m_workspace->localGrade() : ServerGrade::development;
    // The limit counts rows only, and titles met on the way come along. With 120 picks, three
    // calls bring the total to 50, 100 and 120 rows.
    const int until = int(m_rows.size()) + kPickerBatch;
    while (m_nextPending < m_pending.size() && m_rows.size() < until) {
        const auto &[title, pick] = m_pending[m_nextPending++];
        QWidget *added = nullptr;
        if (!pick) {
            auto *text = new StyledText(title);
            text->setObjectName(QStringLiteral("pickerSection"));
            text->size(12).weight(500).role(&Sem::muted).maxLines(1);
            added = padded(text, 12, 10, 12, 4, m_list);
            m_titleBoxes.append(added);
            m_titles.append(text);
        } else {
            const ServerGrade grade = pick->host ? pick->host->grade : localGrade;
            // The action holds its own copy of the pick, because a rebuild clears m_pending while
            // the old row still lives.
            auto *row = new PickRow(
                *pick, grade, m_l10n, [this, p = *pick] { open(p); }, m_list);
            m_rows.append(row);
            added = row;
        }
        // Before the closing stretch; shown now, so the list's height counts it.
        m_listLayout->insertWidget(m_listLayout->count() - 1, added);
        added->show();
    }
}

void HostPicker::showSelection()
{
    const int at = selectedIndex();
    // The selection may lie beyond the built rows: index 119 with 50 rows built takes two more
    // batches. As the index is below m_pickCount, its row exists when the loop ends.
    while (at >= m_rows.size() && m_nextPending < m_pending.size())
        buildMore();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == at);
    if (!m_rows.isEmpty())
        m_scroll->ensureWidgetVisible(m_rows[at], 0, kListInset);
}

void HostPicker::moveSelection(int delta)
{
    const int n = m_pickCount;
    // Wraps round at both ends. The remainder of a negative number is negative, hence the added n:
    // with five picks, up from 0 gives (-1 + 5) % 5 = 4, and down from 4 gives 0.
    m_selected = n == 0 ? 0 : ((selectedIndex() + delta) % n + n) % n;
    showSelection();
}

void HostPicker::openSelected()
{
    if (m_pickCount == 0)
        return;
    const int at = selectedIndex();
    // Builds as showSelection() does, so that m_rows[at] exists when it is read below.
    while (at >= m_rows.size() && m_nextPending < m_pending.size())
        buildMore();
    open(m_rows[at]->pick());
}

void HostPicker::open(const HostPick &pick)
{
    // The workspace and the callback are copied to locals, because they are needed after pop() has
    // closed this dialog.
    QPointer<TerminalWorkspace> workspace = m_workspace;
    const std::function<void()> opened = onOpened;
    // Closed first: the dialog neither follows nor redraws for the tab it opens.
    if (workspace)
        disconnect(workspace, nullptr, this, nullptr);
    if (m_hosts)
        disconnect(m_hosts, nullptr, this, nullptr);
    m_workspace = nullptr;
    DialogRoute::pop(this);
    if (!workspace)
        return;
    if (pick.host)
        workspace->openHost(pick.host->id);
    else
        workspace->openLocal();
    // Runs last, after the workspace was asked to open the terminal, and for this machine as well
    // as for a host.
    if (opened)
        opened();
}

void HostPicker::showEvent(QShowEvent *e)
{
    // The look is known once the dialog sits in its route.
    const Sem &sem = Tokens::c(this);
    QPalette palette = m_search->palette();
    // A transparent base lets the panel's rounded surface show behind the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, sem.text);
    palette.setColor(QPalette::PlaceholderText, sem.faint);
    palette.setColor(QPalette::Highlight, sem.accentBg);
    palette.setColor(QPalette::HighlightedText, sem.text);
    m_search->setPalette(palette);
    QWidget::showEvent(e);
}

void HostPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Sem &sem = Tokens::c(this);
    paintRoundedBox(p, QRectF(rect()), radius, sem.surface, sem.line);
}

bool HostPicker::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_search && e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        // Keypad Enter carries the keypad modifier, as the arrow keys do on macOS, so it is masked
        // out. Keys with other modifiers, such as Shift with an arrow, go on to the field for text
        // editing.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Down:
                moveSelection(1);
                // Returning true keeps the key from the line edit.
                return true;
            case Qt::Key_Up:
                moveSelection(-1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                openSelected();
                return true;
            case Qt::Key_Escape:
                // Closes without opening anything, so onOpened isn't called.
                DialogRoute::pop(this);
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

DialogRoute *pushHostPicker(QWidget *host, TerminalWorkspace &workspace, HostBook *hosts,
                            std::function<void()> onOpened)
{
    auto *picker = new HostPicker(workspace, hosts, AppLocalizations::of(host));
    picker->onOpened = std::move(onOpened);
    DialogRoute *route = DialogRoute::push(host, picker);
    route->setBarrier(0.25);
    route->setVerticalAlignment(-0.55);
    route->setShadowRadius(HostPicker::radius);
    // The arrow, Enter and Escape keys are filtered on the search field alone, so it needs the
    // focus from the start.
    picker->searchField()->setFocus(Qt::PopupFocusReason);
    return route;
}

QCoro::Task<> showHostPicker(QWidget *host, TerminalWorkspace *workspace, HostBook *hosts,
                             std::function<void()> onOpened)
{
    DialogRoute *route = pushHostPicker(host, *workspace, hosts, std::move(onOpened));
    // Taken before the coroutine suspends, so `route` isn't touched again once the dialog has
    // closed.
    auto closing = route->result();
    co_await closing;
}

namespace {

// Answers the shell's picker requests for one page: when the page shows and when the shell asks.
class PickerRequests : public QObject
{
public:
    PickerRequests(QWidget *page, ShellState &state, TerminalWorkspace &workspace, HostBook *hosts, Navigate go)
        : QObject(page)
        , m_page(page)
        , m_state(&state)
        , m_workspace(&workspace)
        , m_hosts(hosts)
        , m_go(std::move(go))
    {
        page->installEventFilter(this);
    }

    void check()
    {
        // A request that arrives while the page is hidden is not taken; it stays with the state
        // until the page's Show event runs this check again.
        if (!m_state || !m_page->isVisible() || !m_state->hostPickerRequested())
            return;
        // Taken before the picker opens, so a further check in the meantime doesn't answer the
        // same request twice.
        m_state->takeHostPicker();
        // After the page's frame, so the picker opens over the page that is now shown.
        QTimer::singleShot(0, this, [this] { openPicker(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_page && e->type() == QEvent::Show)
            check();
        return QObject::eventFilter(watched, e);
    }

private:
    void openPicker()
    {
        // Checked again because the event loop has run since check(): the page may be hidden or
        // the workspace gone by now.
        if (!m_workspace || !m_page->isVisible())
            return;
        // One picker at a time.
        if (QWidget *window = m_page->window()) {
            const auto open = window->findChildren<HostPicker *>();
            for (const HostPicker *picker : open) {
                const DialogRoute *route = DialogRoute::of(picker);
                // A picker whose route is already closed may still be among the window's children,
                // and doesn't block a new one.
                if (route && !route->isClosed())
                    return;
            }
        }
        // Copied so that the callback doesn't depend on this object, which goes with its page.
        const Navigate go = m_go;
        pushHostPicker(m_page, *m_workspace, m_hosts, [go] {
            if (go)
                go(QUrl(QStringLiteral("/terminal")));
        });
    }

    QWidget *m_page;
    QPointer<ShellState> m_state;
    QPointer<TerminalWorkspace> m_workspace;
    QPointer<HostBook> m_hosts;
    Navigate m_go;
};

} // namespace

void openHostPickerOnRequest(QWidget *page, const ShellContext &context)
{
    auto *state = context.services.find<ShellState>();
    auto *workspace = context.services.find<TerminalWorkspace>();
    // Both are required; the host book may be missing, and the picker then offers this machine
    // alone.
    if (!state || !workspace)
        return;
    auto *requests = new PickerRequests(page, *state, *workspace, context.services.find<HostBook>(), context.go);
    // Covers requests made while the page is showing; the Show filter covers those made before.
    context.services.watch<ShellState>(requests, [requests] { requests->check(); });
}

} // namespace vt
