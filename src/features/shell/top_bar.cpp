/*
 * Lays out the window's top strip and turns mouse input on its empty parts into window moves.
 * Presses and double clicks land in a drag region, which decides whether a press has become a drag
 * and calls back into the bar; the bar then asks the borrowed window controls to act. The width
 * mode travels the other way, from the bar down to the three controls at its right end. These
 * exist only in the full form, so code that touches them depends on the form chosen at
 * construction.
 */
#include "features/shell/top_bar.h"

#include "app/core/services.h"
#include "app/shell/shell_state.h"
#include "domain/async/detached.h"
#include "domain/ports/window_controls.h"
#include "features/shell/brand_mark.h"
#include "features/shell/shell_context.h"
#include "features/shell/shell_icons.h"
#include "features/shell/top_bar_parts.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace vt {

// --- DragRegion ---

DragRegion::DragRegion(std::function<void()> onDrag, std::function<void()> onDoubleClick, QWidget *parent)
    : QWidget(parent)
    , m_onDrag(std::move(onDrag))
    , m_onDoubleClick(std::move(onDoubleClick))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DragRegion::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to the base class, which ignores the press so that Qt offers it to the
    // parent widget.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPos = event->position().toPoint();
    event->accept();
}

void DragRegion::mouseMoveEvent(QMouseEvent *event)
{
    // The held-button check covers a release that never arrived here, for example because the
    // system took over the pointer during a window move: `m_pressed` is then stale, and a plain
    // hover must not start a drag.
    if (!m_pressed || m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // From a press at (10, 10), a move to (11, 10) sums to 1 and stays a press; (11, 11) sums to 2
    // and starts the drag.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < dragSlop)
        return;
    // The runner moves the window from here on; this press starts one drag only.
    m_dragging = true;
    if (m_onDrag)
        m_onDrag();
}

void DragRegion::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    m_dragging = false;
    event->accept();
}

void DragRegion::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The second press of a double click begins no drag of its own.
    m_pressed = false;
    if (m_onDoubleClick)
        m_onDoubleClick();
    event->accept();
}

// --- TopBar ---

TopBar::TopBar(bool minimal, const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_minimal(minimal)
    , m_controls(context.services.find<WindowControls>())
{
    setObjectName(minimal ? QStringLiteral("minimalTopBar") : QStringLiteral("topBar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the separator line that `paintEvent` draws in
    // the last pixel row.
    row->setContentsMargins(0, 0, 16, 1);
    row->setSpacing(0);

    m_corner = new DragRegion([this] { startDrag(); }, [this] { doubleClick(); }, this);
    m_corner->setObjectName(QStringLiteral("topBarCorner"));
    m_corner->setFixedWidth(cornerWidth);
    row->addWidget(m_corner);

    if (!minimal) {
        ShellState *state = context.services.find<ShellState>();
        // The button's callback can run after the shell state is gone; the guarded pointer is null
        // by then and the tap does nothing.
        QPointer<ShellState> guard(state);
        m_sideToggle = new KestrowIconButton(
            shellIcon(ShellIcon::sidePanel), platformKeys(context.l10n.topBarToggleSide()),
            [guard] {
                if (guard)
                    guard->toggleSide();
            },
            false, 32, 17, this);
        m_sideToggle->setObjectName(QStringLiteral("sideToggle"));
        m_sideToggle->setEnabled(state != nullptr);
        row->addWidget(m_sideToggle);
        row->addSpacing(6);
    }

    row->addWidget(new BrandMark(28, this));
    row->addSpacing(8);
    m_title = new StyledText(context.l10n.appTitle(), this);
    m_title->setObjectName(QStringLiteral("topBarTitle"));
    m_title->size(15).weight(600).maxLines(1);
    row->addWidget(m_title);

    m_rest = new DragRegion([this] { startDrag(); }, [this] { doubleClick(); }, this);
    m_rest->setObjectName(QStringLiteral("topBarDrag"));
    // The only item with a stretch factor, so it takes the spare width and pushes the end controls
    // to the right edge.
    row->addWidget(m_rest, 1);

    m_end = new QWidget(this);
    m_end->setObjectName(QStringLiteral("topBarEnd"));
    auto *end = new QHBoxLayout(m_end);
    end->setContentsMargins(0, 0, 0, 0);
    end->setSpacing(0);
    row->addWidget(m_end);
    // The minimal form stops here and leaves the three control pointers null.
    if (minimal) {
        m_end->setVisible(false);
        return;
    }
    m_aiArea = new TopBarAiArea(context, m_end);
    end->addWidget(m_aiArea);
    m_hostSearch = new HostSearchButton(context, m_end);
    end->addWidget(m_hostSearch);
    end->addSpacing(10);
    m_account = new AccountButton(context, m_end);
    end->addWidget(m_account);
}

void TopBar::setWide(bool wide)
{
    // The controls were never created in the minimal form, so going on would dereference null.
    if (m_minimal)
        return;
    m_aiArea->setWide(wide);
    m_hostSearch->setWide(wide);
    m_account->setWide(wide);
}

void TopBar::startDrag()
{
    // Null both when no window controls were provided and after they were destroyed; the drag is
    // then dropped silently.
    if (m_controls)
        runFor(this, m_controls->startDrag(), lcShell(), QStringLiteral("창 끌기 실패: "));
}

void TopBar::doubleClick()
{
    if (m_controls)
        runFor(this, m_controls->titleBarDoubleClick(), lcShell(), QStringLiteral("창 키우기 실패: "));
}

void TopBar::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.fillRect(rect(), sem.bg);
    // Drawn after the background, over its last row: y = 51 at the fixed height of 52.
    p.fillRect(QRect(0, height() - 1, width(), 1), sem.line);
}

void TopBar::changeEvent(QEvent *event)
{
    // Colours are looked up at paint time, so a repaint is enough to follow a new theme.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace vt
