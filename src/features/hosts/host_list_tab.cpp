/*
 * Runs the host page: a group sidebar beside a searchable table, or an empty block when there is
 * nothing to list. Changes of the book, the sync state and the terminal workspace end in
 * `refreshBook`, which refills the model and then calls `applyFilter`. Search, group and grade
 * changes go straight to `applyFilter`, which sets the filter, drops checks on hidden hosts, and
 * ends in `showMarks`. The current host and the checked ids live in the tab by host id and are
 * pushed into the model, so they survive a refill. The order entries, filter, marks matters,
 * because each step reads the result of the one before.
 */
#include "features/hosts/host_list_tab.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/sync/item_sync.h"
#include "app/terminal/pane_tree.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/async/detached.h"
#include "domain/rules/host_query.h"
#include "features/hosts/group_dialog.h"
#include "features/hosts/host_batch_dialog.h"
#include "features/hosts/host_editor.h"
#include "features/hosts/host_form_parts.h"
#include "features/hosts/host_list_model.h"
#include "features/hosts/ssh_import_dialog.h"
#include "features/shell/shell_icons.h"
#include "features/sync/conflict_dialog.h"
#include "features/sync/history_dialog.h"
#include "l10n/app_localizations.h"
#include "ui/kit/coalesced_call.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_selection_bar.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcHostList, "vt.features.hostlist")

QList<Host> visibleHosts(const HostBook &book, const QString &search, const GroupFilter &filter,
                         std::optional<ServerGrade> grade)
{
    // The filter is made once for the whole loop, as it gathers the group's subtree when
    // constructed. The empty sets leave the live and conflict marks unset; the caller gets plain
    // hosts in the book's order.
    const HostFilter accepts(book.groups(), search, filter, grade);
    QList<Host> out;
    for (const HostListEntry &e : hostListEntries(book, {}, {}))
        if (accepts.accepts(e))
            out << e.host;
    return out;
}

// Works on whole words, ignoring case. "web  #Prod" toggled with "prod" gives "web"; toggled with
// "db" it gives "web #Prod #db". Runs of white space come back as single spaces.
QString searchWithTagToggled(const QString &search, const QString &tag)
{
    QStringList pieces = search.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString word = QLatin1Char('#') + tag;
    const auto same = [&word](const QString &piece) { return piece.compare(word, Qt::CaseInsensitive) == 0; };
    // A tag typed twice is removed in both places, so one toggle is enough to switch it off.
    if (std::any_of(pieces.begin(), pieces.end(), same))
        pieces.removeIf(same);
    else
        pieces << word;
    return pieces.join(QLatin1Char(' '));
}

// A null workspace gives an empty set. Panes without a host, without a session or with an ended
// session are skipped, and two panes on one host give one id.
QSet<QString> liveHostIds(const TerminalWorkspace *workspace)
{
    QSet<QString> ids;
    if (!workspace)
        return ids;
    for (const std::shared_ptr<PaneLeaf> &pane : workspace->panes())
        if (pane->hostId && pane->session && pane->session->state() != SessionState::ended)
            ids.insert(*pane->hostId);
    return ids;
}

namespace {

// Compared with the width of the list frame, not of the window: 760 is narrow, 761 is wide.
constexpr int kHostTableWideFrom = 761;
// The pause after the last key before the search filters the table.
constexpr int kHostSearchPauseMs = 80;

// The frame of the host table; it is also the list's focus target, ringed while focused.
class HostTableFrame : public QWidget
{
public:
    explicit HostTableFrame(QWidget *parent)
        : QWidget(parent)
    {
        // The rows take no keyboard focus, so the frame has to accept it by Tab and by click; its
        // keys are then handled in `HostListTab::eventFilter`.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(sem.surface);
        p.setPen(QPen(hasFocus() ? sem.accentLine : sem.line, 1));
        // A pen one pixel wide is centred on its path, so the half pixel inset puts the line on
        // whole pixels inside the widget: at width 100 the path runs from 0.5 to 99.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        // The border colour depends on `hasFocus()`, so gaining or losing focus needs a repaint.
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        update();
        QWidget::focusOutEvent(e);
    }
};

} // namespace

// --- HostListTab ---

HostListTab::HostListTab(const ShellContext &context, std::optional<QString> hostId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_current(std::move(hostId))
    , m_bookChanged(std::make_unique<CoalescedCall>(this, [this] { refreshBook(); }))
{
    setObjectName(QStringLiteral("hostListTab"));
    const AppLocalizations &l10n = context.l10n;
    QVBoxLayout *column = formColumn(this);

    // "~/.ssh/config 가져오기", in the empty block and the toolbar; none without the config's reader.
    const auto importButton = [this, &context, &l10n](QWidget *parent) -> TermButton * {
        // Both callers test for null and then leave the button out. The lambda may hold `context`
        // by reference because it is called just within this constructor; the button's own
        // callback holds `this` instead.
        if (!context.services.find<SshConfigSource>())
            return nullptr;
        auto *import = new TermButton(l10n.sshImportAction(), {.onPressed = [this] { importSshConfig(); }}, parent);
        import->setObjectName(QStringLiteral("hostsImportSsh"));
        return import;
    };

    // Empty block: a new host, or those ~/.ssh/config already names.
    QWidget *emptyActions = nullptr;
    // Without a book `emptyActions` stays null and the empty block is made without buttons.
    if (book()) {
        emptyActions = new QWidget;
        auto *line = new QHBoxLayout(emptyActions);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *emptyAdd = new TermButton(l10n.hostsNew(), {.onPressed =
                                                              [this] {
                                                                  auto editing = showHostEditor(this, m_context.services);
                                                                  // The editor's result is not needed here: the table
                                                                  // follows the book through the watch set up further
                                                                  // down.
                                                                  runFor(
                                                                      this, std::move(editing),
                                                                      [](const std::optional<Host> &) {}, lcHostList());
                                                              },
                                                          .primary = true,
                                                          .icon = shellIcon(ShellIcon::plus)});
        emptyAdd->setObjectName(QStringLiteral("hostsNew"));
        line->addWidget(emptyAdd);
        if (TermButton *import = importButton(emptyActions))
            line->addWidget(import);
    }
    m_empty = new EmptyState(shellIcon(ShellIcon::hosts), l10n.hostsEmptyTitle(), l10n.hostsEmptyHint(),
                             emptyActions, this);
    m_empty->setObjectName(QStringLiteral("hostsEmpty"));
    column->addWidget(m_empty, 1);

    // Full view: sidebar and the list column.
    m_full = new QWidget(this);
    auto *sides = new QHBoxLayout(m_full);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(24);
    m_sidebar = new GroupSidebar(context.services, l10n, m_full);
    sides->addWidget(m_sidebar, 0, Qt::AlignTop);
    auto *right = new QWidget(m_full);
    QVBoxLayout *rightColumn = formColumn(right);
    sides->addWidget(right, 1);
    column->addWidget(m_full, 1);

    auto *toolbar = new QWidget(right);
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(10);
    m_search = new TermTextInput({.hint = l10n.hostsSearchHint()}, toolbar);
    m_search->setObjectName(QStringLiteral("hostsSearch"));
    m_search->setMinimumWidth(180);
    // Typing stays with the field; the table follows once the keys pause.
    m_searchPause.setSingleShot(true);
    m_searchPause.setInterval(kHostSearchPauseMs);
    connect(&m_searchPause, &QTimer::timeout, this, [this] { applyFilter(); });
    // Each change restarts the single-shot timer, so keys at 0, 50 and 100 ms lead to one filter
    // run at about 180 ms.
    connect(m_search, &TermTextInput::textChanged, this, [this] { m_searchPause.start(); });
    tools->addWidget(m_search, 1);
    m_gradeBox = new QWidget(toolbar);
    // `placeGradeFilter` finds this layout again through `m_gradeBox->layout()`, so it must exist
    // before that call.
    auto *gradeLine = new QHBoxLayout(m_gradeBox);
    gradeLine->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(m_gradeBox);
    if (TermButton *import = importButton(toolbar))
        tools->addWidget(import);
    auto *add = new TermButton(
        l10n.hostsNew(), {.onPressed = [this] { newHost(); }, .primary = true, .icon = shellIcon(ShellIcon::plus)},
        toolbar);
    add->setObjectName(QStringLiteral("hostsNew"));
    tools->addWidget(add);
    rightColumn->addWidget(toolbar);
    rightColumn->addSpacing(14);

    // Hidden until a check; its space stays, so a tick never moves the rows.
    m_selection = new TermSelectionBar(
        QString(), [this] { batchChecked(); },
        [this] {
            // Checks play no part in filtering, so showing the marks again is enough.
            m_checked.clear();
            showMarks();
        },
        right);
    m_selection->setObjectName(QStringLiteral("hostsSelection"));
    m_selection->hide();
    rightColumn->addWidget(m_selection);

    m_list = new HostTableFrame(right);
    m_list->setObjectName(QStringLiteral("hostsList"));
    // Brings the frame's resizes, which choose the wide or narrow columns, and its keys to this
    // tab.
    m_list->installEventFilter(this);
    m_listColumn = formColumn(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 6);
    // The frame ends with its last row; the page's space below stays empty.
    m_listColumn->setSizeConstraint(QLayout::SetMaximumSize);
    m_head = new QWidget(m_list);
    m_head->setObjectName(QStringLiteral("hostsHead"));
    m_head->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *headLine = new QHBoxLayout(m_head);
    headLine->setContentsMargins(16, 10, 12, 8);
    headLine->setSpacing(12);
    m_listColumn->addWidget(m_head);
    auto *rule = new HRule(m_list);
    m_listColumn->addWidget(rule);
    m_model = new HostListModel(this);
    m_filtered = new HostFilterModel(this);
    // `m_model` holds every host and `m_filtered` the shown ones. Row numbers of the view belong
    // to `m_filtered` and must be mapped to the source before they are used with
    // `HostListModel::entry`.
    m_filtered->setSourceModel(m_model);
    m_rows = new HostTableView(m_filtered, new HostRowDelegate(l10n), m_list);
    m_rows->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_rows->setAccessibleName(l10n.hostsTabHosts());
    m_listColumn->addWidget(m_rows, 1);
    // Takes the place of head and rows when the filter leaves nothing; `applyFilter` switches
    // between them.
    m_noMatch = new StyledText(l10n.hostsNoMatch(), m_list);
    m_noMatch->setObjectName(QStringLiteral("hostsNoMatch"));
    m_noMatch->size(13).role(&Sem::muted).align(Qt::AlignCenter);
    m_noMatch->setMinimumHeight(96);
    m_noMatch->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_listColumn->addWidget(m_noMatch);
    // The view just reports the press; the new state is the opposite of what `m_checked` holds
    // now.
    connect(m_rows, &HostTableView::checkPressed, this,
            [this](const QString &id) { setChecked(id, !m_checked.contains(id)); });
    connect(m_rows, &HostTableView::rowPressed, this, [this](const QString &id) { selectHost(id); });
    connect(m_rows, &HostTableView::rowDoublePressed, this, [this](const QString &id) {
        // The host is looked up again by id, and nothing happens if its row is no longer shown.
        if (const std::optional<Host> h = shownHost(id))
            connectHost(*h);
    });
    connect(m_rows, &HostTableView::menuPressed, this, &HostListTab::openMenu);
    connect(m_rows, &HostTableView::conflictPressed, this, [this](const QString &id) {
        detach(showConflictDialog(this, m_context.services, id), lcHostList());
    });
    // The table takes what the page has left, as far as its rows reach; the notes follow it.
    rightColumn->addWidget(m_list, 1);
    rightColumn->addSpacing(20);
    rightColumn->addWidget(new PageNotes({l10n.hostsHelp()}, l10n.helpTitle(), false, right));
    rightColumn->addStretch(0);

    // The book supplies the rows, the sync the conflict marks and the workspace the live marks, so
    // a change in any of the three asks for the same refresh.
    const auto changed = [this] { m_bookChanged->schedule(); };
    context.services.watch<HostBook>(this, changed);
    context.services.watch<ItemSync>(this, changed);
    context.services.watch<TerminalWorkspace>(this, changed);
    // These run last because they use the widgets made above. `buildHead` makes the head check box
    // before `refreshBook` fills the table and brings that box up to date.
    placeGradeFilter();
    buildHead();
    refreshBook();
    m_focusOnShow = m_current.has_value();
}

HostListTab::~HostListTab() = default;

void HostListTab::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Opened for a host: the list takes the keys right after the first frame, its row in view.
    if (!m_focusOnShow)
        return;
    // Cleared before the delayed call, so showing the tab again later does not pull the focus back
    // to the list.
    m_focusOnShow = false;
    QTimer::singleShot(0, this, [this] {
        // With the empty block showing there is no list to focus.
        if (!m_full->isVisible())
            return;
        m_list->setFocus(Qt::OtherFocusReason);
        if (m_current)
            if (const QModelIndex at = m_rows->indexOf(*m_current); at.isValid())
                m_rows->scrollTo(at);
    });
}

// Looked up on each call and may be null, so callers have to test it.
HostBook *HostListTab::book() const
{
    return m_context.services.find<HostBook>();
}

QString HostListTab::search() const
{
    return m_search->text();
}

void HostListTab::setSearch(const QString &text)
{
    m_search->setText(text);
    // Set as a whole (a tag chip, a test): no pause to wait for.
    m_searchPause.stop();
    // The filter runs at once, so the caller sees the new rows in `visible()` on return.
    applyFilter();
}

void HostListTab::setGroupFilter(GroupFilter filter)
{
    m_filter = std::move(filter);
    applyFilter();
}

void HostListTab::setGradeFilter(std::optional<ServerGrade> grade)
{
    m_grade = grade;
    // Keeps the control in step when the grade is set from code rather than by a press on it; the
    // cast gives null if no control has been made yet.
    if (auto *control = dynamic_cast<TermSegmented<std::optional<ServerGrade>> *>(m_gradeControl))
        control->setValue(grade);
    applyFilter();
}

void HostListTab::setChecked(const QString &id, bool checked)
{
    // A host without a shown row cannot be checked: such a request removes the id instead. This
    // keeps the rule that each checked id has a shown row, on which `headCheckValue` relies.
    if (checked && m_rows->indexOf(id).isValid())
        m_checked.insert(id);
    else
        m_checked.remove(id);
    showMarks();
}

QList<Host> HostListTab::visible() const
{
    QList<Host> out;
    const int n = m_filtered->rowCount();
    out.reserve(n);
    // Walks the filtered rows and maps each back to the model. If the filter accepts model rows 1
    // and 3, filtered row 1 maps to model row 3.
    for (int i = 0; i < n; ++i)
        out << m_model->entry(m_filtered->mapToSource(m_filtered->index(i, 0)).row()).host;
    return out;
}

StyledText *HostListTab::noMatchText() const
{
    // `isVisibleTo` answers for the text within this tab, so the result holds even while the tab
    // itself is not on screen.
    return m_noMatch->isVisibleTo(this) ? m_noMatch : nullptr;
}

std::optional<Host> HostListTab::shownHost(const QString &id) const
{
    // `entry` does not check its row, and `rowOf` gives -1 for an unknown id; testing for a shown
    // row first rules that out. The host is returned as a copy.
    if (!m_rows->indexOf(id).isValid())
        return std::nullopt;
    return m_model->entry(m_model->rowOf(id)).host;
}

void HostListTab::toggleTag(const QString &tag)
{
    setSearch(searchWithTagToggled(search(), tag));
}

void HostListTab::selectHost(const QString &id)
{
    m_current = id;
    // The checks are unchanged, so the model's marks are set directly, without touching the
    // selection bar or the head check.
    m_model->setMarks(m_current, m_checked);
    if (const QModelIndex at = m_rows->indexOf(id); at.isValid())
        m_rows->scrollTo(at);
    // Focus goes to the frame, so the arrow keys carry on from the row just chosen.
    m_list->setFocus(Qt::MouseFocusReason);
}

void HostListTab::connectHost(const Host &host)
{
    // The page changes first; without a workspace the user still lands on the terminal page and a
    // warning is logged.
    m_context.go(QUrl(QStringLiteral("/terminal")));
    if (TerminalWorkspace *workspace = m_context.services.find<TerminalWorkspace>())
        workspace->openHost(host.id);
    else
        qCWarning(lcHostList) << "no terminal workspace: the host cannot be opened";
}

void HostListTab::deleteHost(const Host &host)
{
    HostBook *b = book();
    if (!b)
        return;
    const AppLocalizations &l10n = m_context.l10n;
    // The id is copied into the action, since `host` is a reference and the answer may come after
    // this call has returned.
    confirmThen(
        this, {l10n.hostDeleteTitle(host.name), l10n.hostDeleteBody(), l10n.deleteAction(), TermButtonKind::danger},
        [b, id = host.id] { return b->deleteHost(id); }, lcHostList(), QStringLiteral("호스트 지우기 실패: "));
}

void HostListTab::batchChecked()
{
    HostBook *b = book();
    QStringList ids;
    QStringList names;
    // Going through the shown rows instead of the set gives ids and names in table order, with the
    // same index in both lists.
    for (const Host &h : visible())
        if (m_checked.contains(h.id)) {
            ids << h.id;
            names << h.name;
        }
    if (!b || ids.isEmpty())
        return;
    const AppLocalizations &l10n = m_context.l10n;
    auto asking = showHostBatch(this, m_context.services, l10n.hostBatchTitle(ids.size()),
                                l10n.hostBatchApply(ids.size()), l10n.hostBatchNote(), names);
    runFor(
        this, std::move(asking),
        [this, b, ids](const std::optional<HostBatch> &batch) {
            if (!batch)
                return; // cancelled: the checks stay
            // The ids and the batch are copied into the task because `batch` is a reference that
            // belongs to this callback. The checks are cleared in the callback that follows the
            // save, not when the dialog closes.
            runFor(
                this, startedTask([b, ids, batch = *batch] { return b->saveMany(ids, batch); }),
                [this] {
                    m_checked.clear();
                    showMarks();
                },
                lcHostList(), QStringLiteral("일괄 수정 실패: "));
        },
        lcHostList());
}

void HostListTab::importSshConfig()
{
    runFor(
        this, showSshImport(this, m_context.services), [](const std::optional<int> &) {}, lcHostList());
}

void HostListTab::newHost()
{
    std::optional<QString> groupId;
    // A group filter passes its group on to the editor for the new host; with the other filter
    // kinds no group is passed.
    if (m_filter.kind == GroupFilter::Kind::in)
        groupId = m_filter.groupId;
    auto editing = showHostEditor(this, m_context.services, std::nullopt, groupId);
    runFor(
        this, std::move(editing), [](const std::optional<Host> &) {}, lcHostList());
}

void HostListTab::editHost(const Host &host)
{
    auto editing = showHostEditor(this, m_context.services, host);
    runFor(
        this, std::move(editing), [](const std::optional<Host> &) {}, lcHostList());
}

void HostListTab::openMenu(const QString &hostId, const QRect &globalButton)
{
    const std::optional<Host> shown = shownHost(hostId);
    if (!shown)
        return;
    // Each action keeps its own copy, as the menu stays open after this function returns and the
    // row may change meanwhile.
    const Host host = *shown;
    const AppLocalizations &l10n = m_context.l10n;
    // Labels and actions are matched by index, so both lists must keep the same order. Delete
    // stays last because `setDanger` marks the last label.
    const QStringList labels{l10n.hostsConnect(), l10n.hostsEdit(), l10n.hostHistory(), l10n.deleteAction()};
    const QList<std::function<void()>> actions{
        [this, host] { connectHost(host); }, [this, host] { editHost(host); },
        [this, id = host.id] { detach(showHistoryDialog(this, m_context.services, id), lcHostList()); },
        [this, host] { deleteHost(host); }};
    auto *menu = new TermPickerMenu(labels, QList<bool>(labels.size(), false), -1, m_rows);
    menu->setObjectName(QStringLiteral("hostRowMenu"));
    menu->setDanger(int(labels.size()) - 1);
    // Lines up the card's right edge with the button's and leaves a small gap below. For a button
    // spanning x 100 to 129 the corner is 130; with a card whose right is 209 the menu moves to
    // -80, and -80 + 209 is 129 again.
    const QPoint corner = globalButton.bottomRight() + QPoint(1, 5);
    menu->move(corner.x() - menu->card().right() - 1, corner.y() - menu->card().top());
    connect(menu, &TermPickerMenu::chosen, this, [actions](int index) {
        if (index >= 0 && index < actions.size())
            actions[index]();
    });
    menu->show();
    menu->setFocus(Qt::PopupFocusReason);
}

void HostListTab::placeGradeFilter()
{
    // Measured on the window, not the tab: 1279 is compact, 1280 is not.
    const bool compact = window()->width() < 1280;
    // Runs on each resize, so the control is replaced only when the compact state flips.
    if (m_gradeControl && compact == m_compactGrade)
        return;
    m_compactGrade = compact;
    // The old control goes before the new one is added, so the box holds one at a time; on the
    // first call the pointer is null and this does nothing. The new control starts from `m_grade`,
    // so the choice survives.
    delete m_gradeControl;
    const AppLocalizations &l10n = m_context.l10n;
    auto *control = new TermSegmented<std::optional<ServerGrade>>(
        m_grade,
        {{std::nullopt, l10n.hostsAll()},
         {ServerGrade::production, l10n.gradeProduction()},
         {ServerGrade::staging, l10n.gradeStaging()},
         {ServerGrade::development, l10n.gradeDevelopment()}},
        [this](const std::optional<ServerGrade> &grade) { setGradeFilter(grade); }, compact, m_gradeBox);
    control->setObjectName(QStringLiteral("hostsGradeFilter"));
    m_gradeBox->layout()->addWidget(control);
    m_gradeControl = control;
}

void HostListTab::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeGradeFilter();
}

bool HostListTab::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != m_list)
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::Resize) {
        // Acts just when the width crosses the limit. The rebuild is queued so that the head's
        // cells are not replaced while the resize is still being delivered.
        if ((m_list->width() >= kHostTableWideFrom) != m_wide)
            QMetaObject::invokeMethod(
                this, [this] { buildHead(); }, Qt::QueuedConnection);
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(e);
    // Holding a key down counts once: a held Return does not connect again and again, and a held
    // arrow moves one row.
    if (key->isAutoRepeat())
        return false;
    // Also -1 when the current host is hidden by the filter, because an invalid index has row -1.
    const int i = m_current ? m_rows->indexOf(*m_current).row() : -1;
    const int n = m_filtered->rowCount();
    const auto idAt = [this](int row) {
        return m_filtered->index(row, 0).data(HostListModel::hostIdRole).toString();
    };
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (i < 0)
            return false;
        if (const std::optional<Host> h = shownHost(idAt(i)))
            connectHost(*h);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (n == 0)
            return false;
        // With five rows and none current, Down gives 0 and Up gives -2, held at 0; on row 4 Down
        // stays at 4. The test for no rows above is needed, as the upper bound would otherwise be
        // -1, below the lower one.
        selectHost(idAt(std::clamp(i + (key->key() == Qt::Key_Down ? 1 : -1), 0, n - 1)));
        return true;
    default:
        return false;
    }
}

void HostListTab::refreshBook()
{
    // This run does the work of a refresh still waiting, so that one is dropped.
    m_bookChanged->cancel();
    HostBook *b = book();
    // A book with groups but no hosts still gets the full view, so its groups can be reached.
    const bool empty = !b || (b->hosts().isEmpty() && b->groups().isEmpty());
    // Set before `applyFilter`, because `rebuildSidebar` does nothing while the full view is
    // hidden.
    m_empty->setVisible(empty);
    m_full->setVisible(!empty);
    QSet<QString> conflicts;
    if (const ItemSync *sync = m_context.services.find<ItemSync>())
        for (const ItemConflict &c : sync->conflicts())
            conflicts.insert(c.id);
    m_model->setEntries(
        b ? hostListEntries(*b, liveHostIds(m_context.services.find<TerminalWorkspace>()), conflicts)
          : QList<HostListEntry>());
    // The groups may have changed under the group filter; counts and tags under the sidebar.
    m_sidebarKey.clear();
    applyFilter();
}

void HostListTab::applyFilter()
{
    HostBook *b = book();
    // Made anew each time because the filter keeps the subtree it found when constructed; an old
    // one would miss groups added or moved since.
    m_filtered->setFilter(HostFilter(b ? b->groups() : QList<HostGroup>(), search(), m_filter, m_grade));
    // Checks never survive a change that hides their host.
    m_checked.removeIf([this](const QString &id) { return !m_rows->indexOf(id).isValid(); });
    const bool none = m_filtered->rowCount() == 0;
    m_rows->setVisible(!none);
    m_noMatch->setVisible(none);
    m_head->setVisible(!none);
    rebuildSidebar();
    showMarks();
}

void HostListTab::showMarks()
{
    m_model->setMarks(m_current, m_checked);
    m_selection->setVisible(!m_checked.isEmpty());
    m_selection->setText(m_context.l10n.hostSelected(m_checked.size()));
    // The box is made by `buildHead`, so it may not exist yet.
    if (m_headCheck)
        m_headCheck->setValue(headCheckValue());
}

void HostListTab::rebuildSidebar()
{
    // Returns without storing the key, so a later call with the full view showing still rebuilds.
    if (!m_full->isVisibleTo(this))
        return;
    // The sidebar shows the filter and the search's tags: other keys leave it as it is.
    QStringList key = HostQuery(search()).tags();
    key << QString::number(int(m_filter.kind)) << m_filter.groupId;
    if (key == m_sidebarKey)
        return;
    m_sidebarKey = key;
    m_sidebar->rebuild(
        m_filter, search(), [this](GroupFilter f) { setGroupFilter(std::move(f)); },
        [this](const QString &tag) { toggleTag(tag); });
}

// Three states for the head check box: false for no checks, true for all shown rows, no value for
// some of them.
std::optional<bool> HostListTab::headCheckValue() const
{
    // Every check is on a shown row (the filter drops the others).
    if (m_checked.isEmpty())
        return false;
    // Comparing counts is enough given that rule: 3 checks on 3 rows give true, 2 on 3 give no
    // value. An empty table has no checks and was answered above.
    if (m_checked.size() == m_filtered->rowCount())
        return true;
    return std::nullopt;
}

void HostListTab::buildHead()
{
    // Head and delegate take the same width decision here, so that headings and painted cells show
    // the same columns.
    m_wide = m_list->width() >= kHostTableWideFrom;
    m_rows->rowDelegate()->setWide(m_wide);
    // `setWide` just stores the flag, so the rows need a repaint to take up the new layout.
    m_rows->viewport()->update();
    auto *line = static_cast<QHBoxLayout *>(m_head->layout());
    clearColumn(line);
    const AppLocalizations &l10n = m_context.l10n;
    // The old box went with the cleared cells; the new one starts from the present checks, so a
    // rebuild on resize loses nothing.
    m_headCheck = new TermCheck(
        headCheckValue(),
        [this](bool checkAll) {
            if (checkAll) {
                // Checks the filtered rows, not every host of the book, so hidden hosts stay out
                // of a batch change.
                for (int i = 0; i < m_filtered->rowCount(); ++i)
                    m_checked.insert(m_filtered->index(i, 0).data(HostListModel::hostIdRole).toString());
            } else {
                m_checked.clear();
            }
            showMarks();
        },
        true, m_head);
    m_headCheck->setObjectName(QStringLiteral("hostsHeadCheck"));
    // A press on the box leaves the keyboard focus where it is, so the list keeps its arrow keys.
    m_headCheck->setFocusPolicy(Qt::NoFocus);
    line->addWidget(m_headCheck);
    line->addWidget(headCell(l10n.hostNameLabel(), m_head), 3);
    auto *gradeHead = headCell(l10n.hostGradeLabel(), m_head);
    // Uses the delegate's own constants, 76 wide or 36 narrow, to keep the heading over the
    // painted grades.
    gradeHead->setFixedWidth(m_wide ? HostRowDelegate::gradeWidth : HostRowDelegate::gradeNarrowWidth);
    line->addWidget(gradeHead);
    if (m_wide)
        line->addWidget(headCell(l10n.hostGroupLabel(), m_head), 2);
    line->addWidget(headCell(l10n.fieldAddress(), m_head), 2);
    line->addWidget(headCell(l10n.hostTagsLabel(), m_head), 2);
    if (m_wide)
        line->addWidget(headCell(l10n.hostAiLabel(), m_head), 1);
    // Keeps the space of the open mark and the row menu, which have no heading.
    line->addSpacing(HostRowDelegate::actionsWidth);
}

} // namespace vt
