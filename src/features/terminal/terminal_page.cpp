#include "features/terminal/terminal_page.h"

#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/core/services.h"
#include "app/mcp/mcp_hub.h"
#include "app/settings/app_settings.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/ports/link_opener.h"
#include "features/shell/shell_icons.h"
#include "features/terminal/input_banners.h"
#include "features/terminal/pane_menu.h"
#include "features/terminal/session_view.h"
#include "features/terminal/terminal_view.h"
#include "l10n/app_localizations.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/term_button.h"
#include "ui/theme/term_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vt {

namespace {

TerminalLook lookOf(const AppSettings *settings)
{
    return TerminalLook(settings ? settings->terminal() : TerminalPrefs());
}

} // namespace

TerminalPage::TerminalPage(TerminalWorkspace &workspace, const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_context(context)
    , m_settings(context.services.find<AppSettings>())
{
    setObjectName(QStringLiteral("terminalPage"));
    installTermTheme(this, lookOf(m_settings).brightness());
    connect(&workspace, &TerminalWorkspace::changed, this, &TerminalPage::rebuild);
    if (m_settings)
        connect(m_settings, &AppSettings::changed, this, &TerminalPage::lookChanged);
    m_stopBanner = new StopBanner(context.services.find<AiStop>(), this);
    m_stopBanner->installEventFilter(this);
    rebuild();
}

QRect TerminalPage::placeStopBanner()
{
    QRect body = rect();
    if (m_stopBanner->isVisibleTo(this)) {
        const int h = m_stopBanner->sizeHint().height();
        m_stopBanner->setGeometry(0, 0, width(), h);
        body.setTop(h);
    }
    return body;
}

bool TerminalPage::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_stopBanner && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
        resizeEvent(nullptr);
    return QWidget::eventFilter(watched, e);
}

void TerminalPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    m_stopBanner->refresh();
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

void TerminalPage::lookChanged()
{
    const TerminalLook look = lookOf(m_settings);
    installTermTheme(this, look.brightness());
    if (m_view)
        m_view->setLook(look);
    update();
}

void TerminalPage::rebuild()
{
    TerminalTab *tab = m_workspace.current();
    const std::shared_ptr<PaneLeaf> pane = tab ? tab->active : nullptr;
    if (pane && pane == m_shown.lock() && m_view && pane->session) {
        m_view->refresh();
        return;
    }
    const bool hadFocus = m_view && m_view->hasFocus();
    // The old view may be the caller (a key binding, a drop that focused another pane): it goes
    // once control is back in the event loop, hidden so that it no longer takes drops.
    for (QWidget *old : {static_cast<QWidget *>(m_view.data()), m_idle.data()}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    m_view = nullptr;
    m_idle = nullptr;
    m_shown = pane;
    const QRect body = placeStopBanner();
    if (!pane) {
        // No tab: say so, and offer this machine's terminal (⌘T opens the host picker).
        TermButtonOptions options;
        options.primary = true;
        options.onPressed = [this] { m_workspace.openLocal(); };
        auto *open = new TermButton(m_context.l10n.terminalOpenLocal(), options);
        open->setObjectName(QStringLiteral("terminalOpenLocal"));
        auto *empty = new EmptyState(shellIcon(ShellIcon::terminal), m_context.l10n.terminalEmptyTitle(),
                                     m_context.l10n.terminalEmptyHint(), open, this);
        empty->setObjectName(QStringLiteral("terminalEmpty"));
        m_idle = empty;
        empty->setGeometry(body);
        empty->show();
        return;
    }
    if (!pane->session) {
        // A restored pane connects only when the person asks.
        auto *idle = new QWidget(this);
        idle->setObjectName(QStringLiteral("terminalIdle"));
        auto *column = new QVBoxLayout(idle);
        auto *reconnect = new TermButton(m_context.l10n.sessionReconnect());
        reconnect->setObjectName(QStringLiteral("paneReconnect"));
        std::weak_ptr<PaneLeaf> weak = pane;
        reconnect->setOnPressed([this, weak] {
            if (auto p = weak.lock())
                m_workspace.connect(p);
        });
        column->addStretch();
        column->addWidget(reconnect, 0, Qt::AlignHCenter);
        column->addStretch();
        m_idle = idle;
        idle->setGeometry(body);
        idle->show();
        return;
    }
    SessionViewServices services{m_workspace, m_settings, m_context.services.find<FileDrops>(),
                                 m_context.services.find<LinkOpener>()};
    services.ais = AiDirectory::of(m_context.services.find<McpHub>());
    services.stop = m_context.services.find<AiStop>();
    services.board = m_context.services.find<WorkBoard>();
    std::vector<TerminalBinding> bindings;
    auto *view = new SessionView(pane, lookOf(m_settings), {}, services, this);
    bindings.push_back({QKeyCombination(Qt::MetaModifier, Qt::Key_V), [view] { view->pasteClipboard(); }});
    bindings.push_back({QKeyCombination(Qt::MetaModifier, Qt::Key_K), [view] { clearScreen(view->session()); }});
    bindings.push_back({QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_I),
                        [this, view] { m_workspace.takeOver(view->pane()); }});
    view->setBindings(std::move(bindings));
    m_view = view;
    view->setGeometry(body);
    view->show();
    if (hadFocus || isVisible())
        view->setFocus(Qt::OtherFocusReason);
}

void TerminalPage::resizeEvent(QResizeEvent *e)
{
    if (e)
        QWidget::resizeEvent(e);
    const QRect body = placeStopBanner();
    if (m_view)
        m_view->setGeometry(body);
    if (m_idle)
        m_idle->setGeometry(body);
}

void TerminalPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), lookOf(m_settings).terminalTheme().background);
}

} // namespace vt
