#include "features/shell/app_shell.h"

#include "app/agents/ai_stop.h"
#include "app/core/services.h"
#include "app/shell/shell_state.h"
#include "app/terminal/terminal_workspace.h"
#include "features/shell/ai_panel.h"
#include "features/shell/open_sessions_list.h"
#include "features/shell/page_stack.h"
#include "features/shell/right_rail.h"
#include "features/shell/top_bar.h"
#include "features/terminal/bell_attention.h"
#include "features/terminal/close_guards.h"
#include "ui/kit/rounded_corners.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace vt {

namespace {

// The area around the card: draws the card's shadow on the page background.
class CardArea : public QWidget
{
public:
    explicit CardArea(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pageCardArea"));
    }
    PageCard *card = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!card)
            return;
        QPainter p(this);
        paintBoxShadows(p, QRectF(card->geometry()), PageCard::radius, Tokens::c(this).shadowSm);
    }
};

} // namespace

// --- PageCard ---

PageCard::PageCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageCard"));
    auto *row = new QHBoxLayout(this);
    // Content sits inside the 1-point border.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    m_pages = new PageStack(this);
    m_pages->setObjectName(QStringLiteral("shellPages"));
    row->addWidget(m_pages, 1);
    m_aiPanel = new QWidget(this);
    m_aiPanel->setObjectName(QStringLiteral("aiPanelPlace"));
    auto *panel = new QHBoxLayout(m_aiPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    m_aiPanel->setVisible(false);
    row->addWidget(m_aiPanel);
    // The content looks clipped to the card.
    m_corners = new RoundedCorners(PageCard::radius, true, this);
    m_corners->raise();
}

void PageCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Tokens::c(this).surface);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

void PageCard::resizeEvent(QResizeEvent *)
{
    m_corners->setGeometry(rect());
    m_corners->raise();
}

// --- AppShell ---

AppShell::AppShell(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_go(context.go)
    , m_state(context.services.find<ShellState>())
{
    setObjectName(QStringLiteral("appShell"));
    // The shell holds the focus itself while no control of a page has it, so its shortcuts act
    // from the start and after a page with the focus went.
    setFocusPolicy(Qt::ClickFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new TopBar(false, context, this);
    column->addWidget(m_topBar);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);

    m_side = new SideNav(context, this);
    connect(m_side, &SideNav::currentChosen, this, [this] {
        if (QWidget *page = pages()->page())
            page->setFocus(Qt::MouseFocusReason);
    });
    row->addWidget(m_side);
    if (TerminalWorkspace *workspace = context.services.find<TerminalWorkspace>()) {
        const ShellContext *shared = &context; // the root's, which outlives the shell
        m_side->setSessionList(
            [workspace, shared](bool wide) -> QWidget * { return new OpenSessionsList(*workspace, *shared, wide); });
        m_openTabs = int(workspace->tabs().size());
        context.services.watch<TerminalWorkspace>(this, [this, workspace] { setOpenTabs(int(workspace->tabs().size())); });
        drawAttentionOnBells(*workspace, this);
    }

    auto *area = new CardArea(this);
    m_cardArea = area;
    m_cardLayout = new QHBoxLayout(m_cardArea);
    m_cardLayout->setSpacing(0);
    m_card = new PageCard(m_cardArea);
    area->card = m_card;
    m_cardLayout->addWidget(m_card);
    row->addWidget(m_cardArea, 1);

    m_rail = new QWidget(this);
    m_rail->setObjectName(QStringLiteral("rightRailPlace"));
    auto *rail = new QVBoxLayout(m_rail);
    rail->setContentsMargins(0, 0, 0, 0);
    rail->setSpacing(0);
    m_rightRail = new RightRail(context, m_rail);
    rail->addWidget(m_rightRail);
    row->addWidget(m_rail);

    m_aiPanel = new AiPanel(context, m_card->aiPanelPlace());
    m_card->aiPanelPlace()->layout()->addWidget(m_aiPanel);

    if (m_state)
        context.services.watch<ShellState>(this, [this] { refresh(); });
    // Closing the window and quitting the app are guarded only while the signed-in shell shows.
    guardShell(this, context.services);
    if (AiStop *stop = context.services.find<AiStop>())
        m_stopAll = [stop] { stop->stop(); };

    // ⌘ is the Super key; modifiers match exactly, so Ctrl combinations stay with the page
    // (terminal input). Ctrl+Shift+T as Linux terminals open a tab.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::META | Qt::Key_T), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)}) {
        addShortcut(keys, [this] {
            if (m_state)
                m_state->requestHostPicker();
            if (m_go)
                m_go(QUrl(QStringLiteral("/terminal")));
        });
    }
    // ⇧⌘. arrives as "." or, on layouts where ⇧. is ">", as ">".
    for (Qt::Key key : {Qt::Key_Period, Qt::Key_Greater}) {
        addShortcut(QKeySequence(Qt::META | Qt::SHIFT | key), [this] {
            if (m_stopAll)
                m_stopAll();
        });
    }
    addShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_S), [this] {
        if (m_state)
            m_state->toggleSide();
    });
    refresh();
}

AppShell::~AppShell() = default;

void AppShell::addShortcut(const QKeySequence &keys, std::function<void()> action)
{
    auto *shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
}

void AppShell::keyPressEvent(QKeyEvent *e)
{
    if (m_offering) {
        // Back from the page, unhandled: stop the climb here; the offer below goes on.
        m_pageIgnored = true;
        e->accept();
        return;
    }
    // A press that no control took (the focus on the shell or in the side navigation, as after a
    // click there) is offered to the page shown, so the page's shortcuts answer as soon as the
    // page is chosen. A text field elsewhere takes its keys before they get here.
    QWidget *page = pages()->page();
    if (page && page->isVisible() && !page->isAncestorOf(QApplication::focusWidget())) {
        m_offering = true;
        m_pageIgnored = false;
        e->accept();
        QCoreApplication::sendEvent(page, e);
        m_offering = false;
        if (!m_pageIgnored && e->isAccepted())
            return;
    }
    e->ignore();
    QWidget::keyPressEvent(e);
}

PageStack *AppShell::pages() const
{
    return m_card->pages();
}

void AppShell::setMenu(AppMenu menu)
{
    if (menu == m_menu)
        return;
    m_menu = menu;
    refresh();
}

void AppShell::setOpenTabs(int openTabs)
{
    if (openTabs == m_openTabs)
        return;
    m_openTabs = openTabs;
    refresh();
}

void AppShell::setSessionList(SessionListBuilder builder)
{
    m_side->setSessionList(std::move(builder));
}

void AppShell::refresh()
{
    const bool sideHidden = m_state && m_state->sideHidden();
    m_side->setVisible(!sideHidden);
    m_side->setState(m_menu, isWide(), m_state ? m_state->waiting() : 0, m_openTabs);
    if (auto *sessions = qobject_cast<OpenSessionsList *>(m_side->sessionList()))
        sessions->setOnTerminalPage(m_menu == AppMenu::terminal);
    m_topBar->setWide(isWide());
    m_rightRail->setMenu(m_menu);
    m_cardLayout->setContentsMargins(sideHidden ? cardMargin : 0, cardMargin, cardMargin, cardMargin);
    // The AI panel belongs to the terminal page.
    const bool panelOpen = !m_state || m_state->aiPanelOpen();
    m_card->aiPanelPlace()->setVisible(m_menu == AppMenu::terminal && panelOpen);
}

void AppShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Tokens::c(this).bg);
}

void AppShell::resizeEvent(QResizeEvent *)
{
    // The side navigation and the top bar follow the width together.
    if (isWide() != m_side->isWide())
        refresh();
}

} // namespace vt
