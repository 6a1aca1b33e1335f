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
#include "features/shell/shell_icons.h"
#include "features/sync/conflict_dialog.h"
#include "features/sync/history_dialog.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tag_chip.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_selection_bar.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/term_theme.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcHostList, "vt.features.hostlist")

QList<Host> visibleHosts(const HostBook &book, const QString &search, const GroupFilter &filter,
                         std::optional<ServerGrade> grade)
{
    const HostQuery query(search);
    const QSet<QString> subtree =
        filter.kind == GroupFilter::Kind::in ? groupSubtree(book.groups(), filter.groupId) : QSet<QString>();
    QList<Host> out;
    for (const Host &h : book.hosts()) {
        if (grade && h.grade != *grade)
            continue;
        if (filter.kind == GroupFilter::Kind::none && book.group(h.groupId))
            continue;
        if (filter.kind == GroupFilter::Kind::in && !(h.groupId && subtree.contains(*h.groupId)))
            continue;
        if (query.matches(h, book.groupPath(h.groupId)))
            out << h;
    }
    return out;
}

QString searchWithTagToggled(const QString &search, const QString &tag)
{
    QStringList pieces = search.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString word = QLatin1Char('#') + tag;
    const auto same = [&word](const QString &piece) { return piece.compare(word, Qt::CaseInsensitive) == 0; };
    if (std::any_of(pieces.begin(), pieces.end(), same))
        pieces.removeIf(same);
    else
        pieces << word;
    return pieces.join(QLatin1Char(' '));
}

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

// Column widths after the name, so the head and the rows line up.
constexpr int kHostGradeWidth = 76;
constexpr int kHostGradeNarrowWidth = 36;
constexpr int kHostActionsWidth = 92;
constexpr int kHostTableWideFrom = 761;

// A small rounded text mark: "EC2", "충돌", "열림".
class MiniBadge : public QAbstractButton
{
public:
    MiniBadge(const QString &text, SemRole fg, SemRole bg, QWidget *parent)
        : QAbstractButton(parent)
        , m_fg(fg)
        , m_bg(bg)
    {
        setText(text);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override
    {
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        return {QFontMetrics(f).horizontalAdvance(text()) + 12, 18};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(sem.*m_bg);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(sem.*m_fg);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    SemRole m_fg;
    SemRole m_bg;
};

// The frame of the host table; it is also the list's focus target, ringed while focused.
class HostTableFrame : public QWidget
{
public:
    explicit HostTableFrame(QWidget *parent)
        : QWidget(parent)
    {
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
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        update();
        QWidget::focusOutEvent(e);
    }
};

StyledText *cellText(const QString &text, QWidget *parent)
{
    auto *t = new StyledText(text, parent);
    t->size(13).role(&Sem::textSub).maxLines(1);
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    return t;
}

QString addressText(const Host &h)
{
    return h.port == 22 ? h.address : h.address + QLatin1Char(':') + QString::number(h.port);
}

} // namespace

// --- HostRow ---

HostRow::HostRow(const Host &host, bool wide, bool current, const QString &groupPath, bool checked, bool live,
                 bool conflict, Handlers handlers, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_hostId(host.id)
    , m_name(host.name)
    , m_current(current)
    , m_checked(checked)
    , m_handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("hostRow"));
    // The row a person double-clicks to connect: assistive technology reads it by the host's name.
    setAccessibleName(host.name);
    setMinimumHeight(48);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(16, 6, 12, 6);
    line->setSpacing(12);

    m_check = new TermCheck(
        checked, [this](bool v) { m_handlers.onCheck(v); }, false, this);
    m_check->setObjectName(QStringLiteral("hostCheck"));
    m_check->setFocusPolicy(Qt::NoFocus);
    line->addWidget(m_check);

    auto *nameBox = new QWidget(this);
    nameBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *nameColumn = formColumn(nameBox);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto *name = new StyledText(host.name, nameBox);
    name->setObjectName(QStringLiteral("hostRowName"));
    name->weight(600).size(14).maxLines(1);
    nameLine->addWidget(name, 0);
    if (host.source) {
        auto *ec2 = new MiniBadge(l10n.hostsBadgeEc2(), &Sem::info, &Sem::infoBg, nameBox);
        ec2->setObjectName(QStringLiteral("hostBadgeEc2"));
        nameLine->addWidget(ec2);
    }
    QWidget *conflictBadge = nullptr;
    if (conflict) {
        auto *badge = new MiniBadge(l10n.hostsBadgeConflict(), &Sem::warn, &Sem::warnBg, this);
        badge->setObjectName(QStringLiteral("hostBadgeConflict"));
        badge->setCursor(Qt::PointingHandCursor);
        connect(badge, &QAbstractButton::clicked, this, [this] { m_handlers.onConflict(); });
        conflictBadge = badge;
        nameLine->addWidget(badge);
    }
    nameLine->addStretch(1);
    nameColumn->addLayout(nameLine);
    if (!wide && !groupPath.isEmpty()) {
        auto *path = new StyledText(groupPath, nameBox);
        path->setObjectName(QStringLiteral("hostRowPath"));
        path->size(11).role(&Sem::muted).maxLines(1);
        nameColumn->addWidget(path);
    }
    // The conflict badge takes presses even though the name box lets them through.
    if (conflictBadge)
        nameBox->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    line->addWidget(nameBox, 3);

    auto *gradeBox = new QWidget(this);
    gradeBox->setFixedWidth(wide ? kHostGradeWidth : kHostGradeNarrowWidth);
    gradeBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *gradeLine = tableLine(gradeBox, 0);
    gradeLine->addWidget(new GradeBadge(host.grade, !wide, gradeBox));
    gradeLine->addStretch(1);
    line->addWidget(gradeBox);

    if (wide) {
        auto *path = cellText(groupPath, this);
        path->setObjectName(QStringLiteral("hostRowGroup"));
        line->addWidget(path, 2);
    }
    auto *address = cellText(addressText(host), this);
    address->setObjectName(QStringLiteral("hostRowAddress"));
    address->mono().size(12);
    line->addWidget(address, 2);

    auto *tags = new QWidget(this);
    tags->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *tagLine = tableLine(tags, 4);
    const int shownTags = wide ? 3 : 1;
    for (const QString &tag : host.tags.mid(0, shownTags))
        tagLine->addWidget(new TagChip(tag, {}, tags));
    if (host.tags.size() > shownTags)
        tagLine->addWidget(cellText(QStringLiteral("+%1").arg(host.tags.size() - shownTags), tags));
    tagLine->addStretch(1);
    line->addWidget(tags, 2);

    if (wide) {
        auto *ai = cellText(host.aiAccount ? host.aiAccount->username : QString(), this);
        ai->setObjectName(QStringLiteral("hostRowAi"));
        line->addWidget(ai, 1);
    }

    auto *actions = new QWidget(this);
    actions->setFixedWidth(kHostActionsWidth);
    auto *actionLine = tableLine(actions, 6);
    actionLine->addStretch(1);
    if (live) {
        auto *open = new MiniBadge(l10n.hostsBadgeOpen(), &Sem::ok, &Sem::okBg, actions);
        open->setObjectName(QStringLiteral("hostBadgeOpen"));
        open->setAttribute(Qt::WA_TransparentForMouseEvents);
        actionLine->addWidget(open);
    }
    auto *menu = new KestrowIconButton(shellIcon(ShellIcon::more), l10n.hostsMenu(), {}, false, 28, 16, actions);
    menu->setObjectName(QStringLiteral("hostMenu"));
    connect(menu, &QAbstractButton::clicked, this, [this, menu] { m_handlers.onMenu(menu); });
    m_menu = menu;
    actionLine->addWidget(menu);
    line->addWidget(actions);
}

void HostRow::setMarks(bool current, bool checked)
{
    if (current == m_current && checked == m_checked)
        return;
    m_current = current;
    m_checked = checked;
    m_check->setValue(checked);
    update();
}

void HostRow::paintEvent(QPaintEvent *)
{
    if (!m_current && !m_checked)
        return;
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = sem.accentBg;
    // A checked row keeps the light tint even when it is current.
    if (m_checked)
        tint.setAlphaF(tint.alphaF() * 0.55);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
    if (m_current && !m_checked) {
        p.setBrush(sem.accent);
        p.drawRoundedRect(QRectF(4, 10, 3, height() - 20), 1.5, 1.5);
    }
}

void HostRow::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    m_pressAt = e->position().toPoint();
    m_handlers.onSelect();
}

void HostRow::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressAt || !(e->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(e);
    const QPoint delta = e->position().toPoint() - *m_pressAt;
    const int threshold = QApplication::startDragDistance();
    if (std::abs(delta.x()) >= threshold && std::abs(delta.x()) > std::abs(delta.y())) {
        m_pressAt.reset();
        startDrag();
    } else if (std::abs(delta.y()) >= threshold) {
        // Vertical movement belongs to the list's scrolling, not to a drag.
        m_pressAt.reset();
    }
}

void HostRow::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(e);
    m_pressAt.reset();
    m_handlers.onConnect();
}

void HostRow::startDrag()
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kHostDragMime), m_hostId.toUtf8());
    // A raised card with the host name under the pointer.
    const Sem &sem = Tokens::c(this);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    const QSize size(std::min(QFontMetrics(f).horizontalAdvance(m_name) + 32, 260), 34);
    const qreal dpr = devicePixelRatioF();
    QPixmap card(size * dpr);
    card.setDevicePixelRatio(dpr);
    card.fill(Qt::transparent);
    {
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(sem.lineStrong, 1));
        p.setBrush(sem.surface);
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 10, 10);
        p.setFont(f);
        p.setPen(sem.text);
        p.drawText(QRect(QPoint(16, 0), size - QSize(32, 0)), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(m_name, Qt::ElideRight, size.width() - 32));
    }
    // The last drag stays with the row until the next one starts.
    delete m_drag;
    auto *drag = new QDrag(this);
    m_drag = drag;
    drag->setMimeData(data);
    drag->setPixmap(card);
    drag->setHotSpot(QPoint(16, size.height() / 2));
    drag->exec(Qt::MoveAction);
}

// --- HostListTab ---

HostListTab::HostListTab(const ShellContext &context, std::optional<QString> hostId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_current(std::move(hostId))
{
    setObjectName(QStringLiteral("hostListTab"));
    const AppLocalizations &l10n = context.l10n;
    QVBoxLayout *column = formColumn(this);

    // Empty block.
    TermButton *emptyAdd = nullptr;
    if (book()) {
        emptyAdd = new TermButton(l10n.hostsNew(), {.onPressed =
                                                        [this] {
                                                            auto editing = showHostEditor(this, m_context.services);
                                                            runFor(
                                                                this, std::move(editing),
                                                                [](const std::optional<Host> &) {}, lcHostList());
                                                        },
                                                    .primary = true,
                                                    .icon = shellIcon(ShellIcon::plus)});
        emptyAdd->setObjectName(QStringLiteral("hostsNew"));
    }
    m_empty =
        new EmptyState(shellIcon(ShellIcon::hosts), l10n.hostsEmptyTitle(), l10n.hostsEmptyHint(), emptyAdd, this);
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
    connect(m_search, &TermTextInput::textChanged, this, [this] { rebuild(); });
    tools->addWidget(m_search, 1);
    m_gradeBox = new QWidget(toolbar);
    auto *gradeLine = new QHBoxLayout(m_gradeBox);
    gradeLine->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(m_gradeBox);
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
            m_checked.clear();
            rebuild();
        },
        right);
    m_selection->setObjectName(QStringLiteral("hostsSelection"));
    m_selection->hide();
    rightColumn->addWidget(m_selection);

    m_list = new HostTableFrame(right);
    m_list->setObjectName(QStringLiteral("hostsList"));
    m_list->installEventFilter(this);
    m_listColumn = formColumn(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 6);
    rightColumn->addWidget(m_list);
    rightColumn->addSpacing(20);
    rightColumn->addWidget(new PageNotes({l10n.hostsHelp()}, l10n.helpTitle(), false, right));
    rightColumn->addStretch(1);

    context.services.watch<HostBook>(this, [this] { rebuild(); });
    context.services.watch<ItemSync>(this, [this] { rebuild(); });
    context.services.watch<TerminalWorkspace>(this, [this] { rebuild(); });
    placeGradeFilter();
    rebuild();
    m_focusOnShow = m_current.has_value();
}

void HostListTab::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Opened for a host: the list takes the keys right after the first frame.
    if (!m_focusOnShow)
        return;
    m_focusOnShow = false;
    QTimer::singleShot(0, this, [this] {
        if (m_full->isVisible())
            m_list->setFocus(Qt::OtherFocusReason);
    });
}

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
    m_search->setText(text); // rebuilds through textChanged
}

void HostListTab::setGroupFilter(GroupFilter filter)
{
    m_filter = std::move(filter);
    rebuild();
}

void HostListTab::setGradeFilter(std::optional<ServerGrade> grade)
{
    m_grade = grade;
    if (auto *control = dynamic_cast<TermSegmented<std::optional<ServerGrade>> *>(m_gradeControl))
        control->setValue(grade);
    rebuild();
}

void HostListTab::setChecked(const QString &id, bool checked)
{
    if (checked)
        m_checked.insert(id);
    else
        m_checked.remove(id);
    rebuild();
}

void HostListTab::toggleTag(const QString &tag)
{
    setSearch(searchWithTagToggled(search(), tag));
}

void HostListTab::selectHost(const QString &id)
{
    m_current = id;
    for (HostRow *row : m_rows)
        row->setMarks(row->hostId() == id, m_checked.contains(row->hostId()));
    m_list->setFocus(Qt::MouseFocusReason);
}

void HostListTab::connectHost(const Host &host)
{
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
    confirmThen(
        this, {l10n.hostDeleteTitle(host.name), l10n.hostDeleteBody(), l10n.deleteAction(), TermButtonKind::danger},
        [b, id = host.id] { return b->deleteHost(id); }, lcHostList(), QStringLiteral("호스트 지우기 실패: "));
}

void HostListTab::batchChecked()
{
    HostBook *b = book();
    QStringList ids;
    QStringList names;
    for (const Host &h : m_visible)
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
            runFor(
                this, startedTask([b, ids, batch = *batch] { return b->saveMany(ids, batch); }),
                [this] {
                    m_checked.clear();
                    rebuild();
                },
                lcHostList(), QStringLiteral("일괄 수정 실패: "));
        },
        lcHostList());
}

void HostListTab::newHost()
{
    std::optional<QString> groupId;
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

void HostListTab::openMenu(const Host &host, QWidget *button)
{
    const AppLocalizations &l10n = m_context.l10n;
    const QStringList labels{l10n.hostsConnect(), l10n.hostsEdit(), l10n.hostHistory(), l10n.deleteAction()};
    const QList<std::function<void()>> actions{
        [this, host] { connectHost(host); }, [this, host] { editHost(host); },
        [this, id = host.id] { detach(showHistoryDialog(this, m_context.services, id), lcHostList()); },
        [this, host] { deleteHost(host); }};
    auto *menu = new TermPickerMenu(labels, QList<bool>(labels.size(), false), -1, button);
    menu->setObjectName(QStringLiteral("hostRowMenu"));
    menu->setDanger(int(labels.size()) - 1);
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height() + 4));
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
    const bool compact = window()->width() < 1280;
    if (m_gradeControl && compact == m_compactGrade)
        return;
    m_compactGrade = compact;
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
        if ((m_list->width() >= kHostTableWideFrom) != m_wide)
            QMetaObject::invokeMethod(
                this, [this] { rebuildTable(); }, Qt::QueuedConnection);
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(e);
    if (key->isAutoRepeat())
        return false;
    int i = -1;
    for (int k = 0; k < m_visible.size(); ++k)
        if (m_current && m_visible[k].id == *m_current)
            i = k;
    const int n = int(m_visible.size());
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (i < 0)
            return false;
        connectHost(m_visible[i]);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (n == 0)
            return false;
        selectHost(m_visible[std::clamp(i + (key->key() == Qt::Key_Down ? 1 : -1), 0, n - 1)].id);
        return true;
    default:
        return false;
    }
}

void HostListTab::rebuild()
{
    HostBook *b = book();
    const bool empty = !b || (b->hosts().isEmpty() && b->groups().isEmpty());
    m_empty->setVisible(empty);
    m_full->setVisible(!empty);
    m_visible = b ? visibleHosts(*b, search(), m_filter, m_grade) : QList<Host>();
    // Checks never survive a change that hides their host.
    QSet<QString> shown;
    for (const Host &h : m_visible)
        shown.insert(h.id);
    m_checked.intersect(shown);
    if (empty)
        return;
    m_sidebar->rebuild(
        m_filter, search(), [this](GroupFilter f) { setGroupFilter(std::move(f)); },
        [this](const QString &tag) { toggleTag(tag); });
    m_selection->setVisible(!m_checked.isEmpty());
    m_selection->setText(m_context.l10n.hostSelected(m_checked.size()));
    // Rows are rebuilt only when what they show changed, so a sync tick keeps an open row menu.
    const QStringList key = tableKey();
    if (!m_tableBuilt || key != m_tableKey || (m_list->width() >= kHostTableWideFrom) != m_wide) {
        rebuildTable();
        return;
    }
    for (HostRow *row : m_rows)
        row->setMarks(row->hostId() == m_current, m_checked.contains(row->hostId()));
    if (m_headCheck)
        m_headCheck->setValue(headCheckValue());
}

QStringList HostListTab::tableKey() const
{
    QStringList key;
    const HostBook *b = book();
    if (!b)
        return key;
    const QSet<QString> live = liveHostIds(m_context.services.find<TerminalWorkspace>());
    const ItemSync *sync = m_context.services.find<ItemSync>();
    for (const Host &h : m_visible) {
        const auto item = sync ? sync->item(h.id) : std::nullopt;
        key << h.id << QString::fromStdString(h.toJson().dump()) << b->groupPath(h.groupId)
            << QString::number(int(live.contains(h.id))) << QString::number(int(item && item->conflict));
    }
    return key;
}

std::optional<bool> HostListTab::headCheckValue() const
{
    int checkedShown = 0;
    for (const Host &h : m_visible)
        checkedShown += m_checked.contains(h.id) ? 1 : 0;
    if (checkedShown == 0)
        return false;
    if (checkedShown == m_visible.size())
        return true;
    return std::nullopt;
}

void HostListTab::rebuildTable()
{
    m_tableBuilt = true;
    m_tableKey = tableKey();
    clearColumn(m_listColumn);
    m_rows.clear();
    m_headCheck = nullptr;
    m_noMatch = nullptr;
    m_wide = m_list->width() >= kHostTableWideFrom;
    HostBook *b = book();
    if (!b)
        return;
    const AppLocalizations &l10n = m_context.l10n;
    if (m_visible.isEmpty()) {
        m_noMatch = new StyledText(l10n.hostsNoMatch(), m_list);
        m_noMatch->setObjectName(QStringLiteral("hostsNoMatch"));
        m_noMatch->size(13).role(&Sem::muted).align(Qt::AlignCenter);
        m_noMatch->setMinimumHeight(96);
        m_listColumn->addWidget(m_noMatch);
        return;
    }
    auto *head = new QWidget(m_list);
    head->setObjectName(QStringLiteral("hostsHead"));
    auto *headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(16, 10, 12, 8);
    headLine->setSpacing(12);
    m_headCheck = new TermCheck(
        headCheckValue(),
        [this](bool checkAll) {
            if (checkAll)
                for (const Host &h : m_visible)
                    m_checked.insert(h.id);
            else
                m_checked.clear();
            rebuild();
        },
        true, head);
    m_headCheck->setObjectName(QStringLiteral("hostsHeadCheck"));
    m_headCheck->setFocusPolicy(Qt::NoFocus);
    headLine->addWidget(m_headCheck);
    headLine->addWidget(headCell(l10n.hostNameLabel(), head), 3);
    auto *gradeHead = headCell(l10n.hostGradeLabel(), head);
    gradeHead->setFixedWidth(m_wide ? kHostGradeWidth : kHostGradeNarrowWidth);
    headLine->addWidget(gradeHead);
    if (m_wide)
        headLine->addWidget(headCell(l10n.hostGroupLabel(), head), 2);
    headLine->addWidget(headCell(l10n.fieldAddress(), head), 2);
    headLine->addWidget(headCell(l10n.hostTagsLabel(), head), 2);
    if (m_wide)
        headLine->addWidget(headCell(l10n.hostAiLabel(), head), 1);
    headLine->addSpacing(kHostActionsWidth);
    m_listColumn->addWidget(head);
    m_listColumn->addWidget(new HRule(m_list));

    const QSet<QString> live = liveHostIds(m_context.services.find<TerminalWorkspace>());
    const ItemSync *sync = m_context.services.find<ItemSync>();
    for (const Host &h : m_visible) {
        const auto item = sync ? sync->item(h.id) : std::nullopt;
        const bool conflict = item && item->conflict.has_value();
        HostRow::Handlers handlers{
            .onCheck = [this, id = h.id](bool v) { setChecked(id, v); },
            .onSelect = [this, id = h.id] { selectHost(id); },
            .onConnect = [this, h] { connectHost(h); },
            .onMenu = [this, h](QWidget *button) { openMenu(h, button); },
            .onConflict = [this,
                           id = h.id] { detach(showConflictDialog(this, m_context.services, id), lcHostList()); }};
        auto *row = new HostRow(h, m_wide, m_current == h.id, b->groupPath(h.groupId), m_checked.contains(h.id),
                                live.contains(h.id), conflict, std::move(handlers), l10n, m_list);
        m_rows << row;
        m_listColumn->addWidget(row);
    }
}

} // namespace vt
