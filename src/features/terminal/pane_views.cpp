/*
 * The widgets a tree of panes is shown with: a split with a draggable divider, a header strip, and
 * a leaf that shows either its session or a notice that it is closed. The lasting state sits in
 * the shared `PaneSplit` and `PaneLeaf` objects; the views send changes to the workspace and read
 * the result back. A drag thus stores a ratio and lays out from it, and a press in a pane asks the
 * workspace for the focus. `LeafView::sync` fits a leaf to its tab and may be repeated, as it
 * replaces content or moves the focus only on a change.
 */
#include "features/terminal/pane_views.h"

#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "features/shell/shell_icons.h"
#include "features/terminal/grade_top_line.h"
#include "features/terminal/pane_status_dot.h"
#include "features/terminal/paste_road.h"
#include "features/terminal/terminal_view.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/theme/fonts.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vt {

// ---- Split

class SplitView::Handle : public QWidget
{
public:
    explicit Handle(SplitView &owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("splitHandle"));
        // The handle paints nothing itself, so the divider line that the split draws underneath
        // stays visible.
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(owner.m_split->axis == SplitAxis::right ? Qt::SplitHCursor : Qt::SplitVCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        // Global coordinates, because the handle moves along with the divider during a drag and
        // local ones would shift under the pointer.
        m_last = along(e->globalPosition());
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!m_last)
            return;
        const qreal now = along(e->globalPosition());
        const qreal delta = now - *m_last;
        // Each move reports only the step since the last one: positions 100, 104 and 110 give 4
        // and then 6.
        m_last = now;
        if (delta != 0)
            m_owner.dragBy(delta);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // `m_last` is set only during a drag, so a release without a left press before it does not
        // save the layout.
        if (e->button() != Qt::LeftButton || !m_last)
            return;
        m_last.reset();
        m_owner.dragEnded();
    }

private:
    qreal along(QPointF p) const { return m_owner.m_split->axis == SplitAxis::right ? p.x() : p.y(); }

    SplitView &m_owner;
    std::optional<qreal> m_last;
};

SplitView::SplitView(TerminalWorkspace &workspace, std::shared_ptr<PaneSplit> split, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_split(std::move(split))
{
    setObjectName(QStringLiteral("paneSplit"));
    // The handle reads `m_split` in its constructor to pick the cursor, so the split has to be set
    // before this.
    m_handle = new Handle(*this);
}

int SplitView::dividerPosition(int extent, double ratio)
{
    // One pixel belongs to the divider and is taken off before sharing. An extent of 801 at ratio
    // 0.5 gives 400: the first child covers 0 to 399, the line lies at 400 and the second child
    // starts at 401, also 400 long.
    return int(std::lround((extent - 1) * ratio));
}

int SplitView::extent() const
{
    return m_split->axis == SplitAxis::right ? width() : height();
}

int SplitView::dividerPosition() const
{
    return dividerPosition(extent(), m_split->ratio);
}

void SplitView::setChildren(QWidget *first, QWidget *second)
{
    for (QWidget *child : {first, second}) {
        // `setParent` hides a widget, hence the `show`. A child that is already here is left
        // alone, so it does not flicker or lose the focus.
        if (child->parentWidget() != this) {
            child->setParent(this);
            child->show();
        }
    }
    m_first = first;
    m_second = second;
    relayout();
}

void SplitView::relayout()
{
    const int e = extent();
    const int p = dividerPosition();
    const bool across = m_split->axis == SplitAxis::right;
    const int cross = across ? height() : width();
    auto place = [&](QWidget *w, int from, int length) {
        // A resize may come before `setChildren` has supplied the children.
        if (!w)
            return;
        // Very small splits give negative lengths: extent 0 at ratio 0.5 puts the divider at −1.
        length = std::max(0, length);
        w->setGeometry(across ? QRect(from, 0, length, cross) : QRect(0, from, cross, length));
    };
    place(m_first, 0, p);
    place(m_second, p + 1, e - p - 1);
    // From p − 3.5 to p + 4.5 on whole pixels.
    place(m_handle, p - 3, handleThickness);
    // The handle overlaps both children, and a child that was just added lies on top of it; below
    // them it would get no presses.
    m_handle->raise();
    update();
}

void SplitView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    relayout();
}

void SplitView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int at = dividerPosition();
    const QColor line = Tokens::c(this).line;
    if (m_split->axis == SplitAxis::right)
        p.fillRect(QRect(at, 0, 1, height()), line);
    else
        p.fillRect(QRect(0, at, width(), 1), line);
}

void SplitView::dragBy(qreal delta)
{
    const int e = extent();
    if (e <= 0)
        return;
    // Turns pixels into a share of the extent: 40 pixels of 800 add 0.05. The layout then follows
    // the ratio held by the split, not the pointer.
    m_workspace.setRatio(*m_split, m_split->ratio + delta / e);
    relayout();
}

void SplitView::dragEnded()
{
    // Saved once at the end of a drag, not at every step of it.
    m_workspace.saveLayout();
}

// ---- Header

PaneHeader::PaneHeader(const PaneViewContext &context, std::shared_ptr<PaneLeaf> leaf, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_leaf(std::move(leaf))
{
    setObjectName(QStringLiteral("paneHeader"));
    setFixedHeight(stripHeight);
    m_dot = new PaneStatusDot(m_leaf->session.get(), 6, this);
    refresh();
}

QSize PaneHeader::sizeHint() const
{
    return {200, stripHeight};
}

QString PaneHeader::title() const
{
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    return l10n ? paneTitle(*m_leaf, *l10n) : QString();
}

PaneOwnerLabel PaneHeader::owner() const
{
    // The callback is optional and may also have no label for this pane; both cases fall through
    // to the person's own label, which is not marked as an agent.
    if (m_context.ownerLabel)
        if (std::optional<PaneOwnerLabel> label = m_context.ownerLabel(*m_leaf))
            return *label;
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    return {l10n ? l10n->paneOwnerMe() : QString(), false};
}

void PaneHeader::refresh()
{
    // The leaf's session can be replaced or dropped, so the dot is handed the present one each
    // time.
    m_dot->setSession(m_leaf->session.get());
    const int size = m_dot->sizeHint().width();
    // Centred in the height less 1, as the lowest pixel row holds the line drawn in `paintEvent`.
    m_dot->setGeometry(0, (stripHeight - 1 - size) / 2, size, size);
    update();
}

void PaneHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Sem &sem = Tokens::c(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), sem.line);
    const PaneOwnerLabel who = owner();
    TextStyle titleStyle;
    titleStyle.families = fonts::uiFamilies();
    titleStyle.size = 12;
    titleStyle.weight = 600;
    TextStyle ownerStyle = titleStyle;
    ownerStyle.weight = 400;
    const QFont titleFont = titleStyle.font();
    const QFont ownerFont = ownerStyle.font();
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF ownerMetrics(ownerFont);
    const qreal left = m_dot->sizeHint().width() + 8;
    qreal room = width() - left;
    // Centres the glyphs above the bottom line. With height 25, ascent 11 and descent 3 the
    // baseline is (24 + 11 − 3) / 2 = 16, so the text spans 5 to 19 around the middle at 12.
    const qreal baseline = (height() - 1 + titleMetrics.ascent() - titleMetrics.descent()) / 2;
    // One line: the title gives way first, then the owner.
    const QString head = title() + QStringLiteral(" · ");
    const QString shownHead = titleMetrics.elidedText(head, Qt::ElideRight, room);
    p.setFont(titleFont);
    p.setPen(sem.text);
    p.drawText(QPointF(left, baseline), shownHead);
    room -= titleMetrics.horizontalAdvance(shownHead);
    // The owner gets only what the complete title leaves over. A shortened title means there is no
    // room left, so the owner is dropped altogether.
    if (shownHead != head || room <= 0)
        return;
    p.setFont(ownerFont);
    p.setPen(who.ai ? sem.ai : sem.muted);
    p.drawText(QPointF(left + titleMetrics.horizontalAdvance(shownHead), baseline),
               ownerMetrics.elidedText(who.text, Qt::ElideRight, room));
}

// ---- Leaf

// Blends an inactive pane towards the terminal's background: the pane drawn at 72 %.
class LeafView::Dim : public QWidget
{
public:
    explicit Dim(LeafView &owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        // Presses have to pass through the veil to the pane below, or a click could not make a
        // dimmed pane active.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor veil = m_owner.m_context.look.terminalTheme().background;
        // A veil of background colour at 1 − 0.72 = 0.28 looks the same as the pane drawn at 72 %
        // over that background.
        veil.setAlphaF(float(1 - m_owner.m_opacity));
        QPainter(this).fillRect(rect(), veil);
    }

private:
    LeafView &m_owner;
};

LeafView::LeafView(const PaneViewContext &context, std::shared_ptr<PaneLeaf> leaf, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_leaf(std::move(leaf))
{
    setObjectName(QStringLiteral("paneLeaf"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_headerRow = new QWidget;
    auto *headerMargins = new QVBoxLayout(m_headerRow);
    headerMargins->setContentsMargins(12, 2, 12, 0);
    m_header = new PaneHeader(m_context, m_leaf);
    m_gradeLine = new GradeTopLine(m_leaf->grade(), m_header, 0);
    headerMargins->addWidget(m_gradeLine);
    m_column->addWidget(m_headerRow);
    // Stays hidden until `sync` finds that the pane shares its tab with others.
    m_headerRow->hide();

    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    m_bannerSlot->setSpacing(0);
    m_column->addLayout(m_bannerSlot);

    m_dim = new Dim(*this);
    watchPresses(this);
    showContent();
}

EmptyState *LeafView::closedState() const
{
    return m_closed.data();
}

void LeafView::watchPresses(QWidget *widget)
{
    // Reaches only the descendants that exist now, so `showContent` calls this again for each
    // widget it creates. Installing the same filter twice does not make it run twice.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool LeafView::eventFilter(QObject *, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        const TerminalTab *tab = m_context.workspace.tabOf(m_leaf.get());
        // Skipped when the pane is already the active one of the current tab, so ordinary clicks
        // inside it do not trouble the workspace.
        if (tab && (tab->active != m_leaf || m_context.workspace.current() != tab))
            m_context.workspace.focus(m_leaf);
    }
    // The press is only observed and still reaches the widget it was meant for.
    return false;
}

void LeafView::showContent()
{
    if (m_leaf->session) {
        if (m_closed) {
            m_closed->hide();
            m_closed->deleteLater();
        }
        // An existing view is kept when this runs again. It is built on the leaf and not on one
        // particular session.
        if (!m_session) {
            m_session = new SessionView(m_leaf, m_context.look, {}, m_context.services);
            if (m_context.bindings)
                m_session->setBindings(m_context.bindings(*m_session));
            m_column->addWidget(m_session, 1);
            watchPresses(m_session);
        }
        return;
    }
    if (m_session) {
        // The view may be the caller: it goes once control is back in the event loop.
        m_session->hide();
        m_session->deleteLater();
    }
    // Built before the page is placed under the root there is no catalogue yet; showing places it.
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    if (!l10n)
        return;
    // The title follows the host's name, which the host book may bring (or change) later.
    const QString title = l10n->sessionClosedTitle(paneTitle(*m_leaf, *l10n));
    // Only the texts change on an existing notice, so its reconnect button is not replaced by a
    // mere renaming.
    if (m_closed) {
        m_closed->titleText()->setText(title);
        m_closed->setAccessibleName(title);
        return;
    }
    TermButtonOptions options;
    options.primary = true;
    // The handler captures the workspace and a weak leaf rather than this view, and a press after
    // the leaf has gone does nothing.
    std::weak_ptr<PaneLeaf> weak = m_leaf;
    TerminalWorkspace &workspace = m_context.workspace;
    options.onPressed = [&workspace, weak] {
        if (auto leaf = weak.lock())
            workspace.connect(leaf);
    };
    auto *reconnect = new TermButton(l10n->sessionReconnect(), options);
    reconnect->setObjectName(QStringLiteral("paneReconnect"));
    m_closed = new EmptyState(shellIcon(ShellIcon::terminal), title, l10n->sessionClosedHint(), reconnect);
    m_closed->setObjectName(QStringLiteral("paneClosed"));
    m_closed->setAccessibleName(title);
    m_column->addWidget(m_closed, 1);
    watchPresses(m_closed);
}

void LeafView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    showContent();
    m_header->refresh();
}

void LeafView::setLook(const TerminalLook &look)
{
    if (m_session)
        m_session->setLook(look);
    m_dim->update();
    update();
}

void LeafView::sync(const TerminalTab &tab, bool tabSelected)
{
    showContent();
    // A leaf that is itself the root of the tree is the tab's only pane, and then needs neither
    // header nor dimming.
    const bool split = tab.root.get() != m_leaf.get();
    m_headerRow->setVisible(split);
    m_gradeLine->setGrade(m_leaf->grade());
    m_header->refresh();
    const bool active = tab.active == m_leaf;
    const qreal opacity = split && !active ? inactiveOpacity : 1.0;
    if (opacity != m_opacity) {
        m_opacity = opacity;
        m_dim->setVisible(opacity < 1);
        m_dim->update();
    }
    // Repeated on every sync, because `showContent` may just have added a widget that would lie
    // above the veil.
    m_dim->setGeometry(rect());
    m_dim->raise();

    const bool focused = tabSelected && active && m_leaf->session;
    // The focus is taken only when the pane becomes the active one or gets another session, for
    // instance after a reconnect. Further syncs leave the keyboard where it is.
    if (focused && (!m_wasFocused || m_seenSession.lock() != m_leaf->session))
        focusLater();
    m_wasFocused = focused;
    // Held weakly, so that remembering the session does not keep it alive.
    m_seenSession = m_leaf->session;
}

void LeafView::focusLater()
{
    // Runs on the next turn of the event loop, when the pane may have been hidden, left for
    // another one or covered by a dialog, so all of that is checked then and not at the time of
    // the call. Passing `this` as context cancels the call if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        const TerminalTab *tab = m_context.workspace.tabOf(m_leaf.get());
        if (!isVisible() || !tab || tab->active != m_leaf || !m_session || DialogRoute::isOpenOver(this))
            return;
        m_session->setFocus(Qt::OtherFocusReason);
    });
}

void LeafView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_context.look.terminalTheme().background);
}

void LeafView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The veil is not part of the column layout and has to be sized by hand.
    m_dim->setGeometry(rect());
    m_dim->raise();
}

} // namespace vt
