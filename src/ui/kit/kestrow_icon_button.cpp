/*
 * Provides two hand-painted buttons that run a stored callback when clicked. KestrowIconButton
 * shows a tinted icon and manages a count dot that is its sibling rather than its child, so the
 * button has to move, hide and delete that dot itself through placeDot and its destructor.
 * StopButton has a fixed size computed from its state; its setters go through apply, which
 * measures again and repaints. Its sizeHint and paintEvent add up the same widths and must be
 * changed together.
 */
#include "ui/kit/kestrow_icon_button.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/theme/painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

// --- KestrowIconButton ---

KestrowIconButton::KestrowIconButton(const QIcon &icon, const QString &tooltip, std::function<void()> onTap,
                                     bool active, int size, int iconSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_onTap(std::move(onTap))
    , m_active(active)
    , m_size(size)
    , m_iconSize(iconSize)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setAccessibleDescription(active ? QStringLiteral("selected") : QString());
    setCheckable(false);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but clicking it leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(size, size);
    // The clicked signal covers the mouse and the Space key alike, and an empty callback is
    // skipped.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

KestrowIconButton::~KestrowIconButton()
{
    // The dot is a child of the button's parent, so it would stay on screen after the button if it
    // were not deleted here.
    delete m_dot.data();
}

// The setters below are called on every refresh of their owners (a sync source notifies per
// recorded chunk during a flood): unchanged, they repaint nothing and tell accessibility nothing.
void KestrowIconButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Accessibility reads the active state as selected.
    setAccessibleDescription(active ? QStringLiteral("selected") : QString());
    update();
}

void KestrowIconButton::setTip(const QString &tooltip)
{
    // Both texts are compared, as either may have been set separately through the widget's own
    // setters.
    if (tooltip == toolTip() && tooltip == accessibleName())
        return;
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void KestrowIconButton::setGlyph(const QIcon &icon)
{
    m_icon = icon;
    update();
}

// No badge, zero and negative counts all hide the dot. A missing colour is handed on to the dot as
// it is.
void KestrowIconButton::setBadge(std::optional<int> badge, std::optional<QColor> color)
{
    m_badge = badge;
    m_badgeColor = color;
    placeDot();
}

CountDot *KestrowIconButton::countDot() const
{
    // A hidden dot is kept for reuse, so callers get null for it. Asking relative to the parent
    // gives the right answer even while the window is not shown.
    return m_dot && m_dot->isVisibleTo(m_dot->parentWidget()) ? m_dot.data() : nullptr;
}

void KestrowIconButton::placeDot()
{
    const bool show = m_badge && *m_badge > 0 && parentWidget();
    if (!show) {
        if (m_dot)
            m_dot->hide();
        return;
    }
    // The dot reaches beyond the button's box, so it lives beside the button in its parent.
    if (!m_dot || m_dot->parentWidget() != parentWidget()) {
        delete m_dot.data();
        m_dot = new CountDot(*m_badge, m_badgeColor, parentWidget());
        m_dot->setObjectName(QStringLiteral("countDot"));
    }
    m_dot->setCount(*m_badge);
    m_dot->setColor(m_badgeColor);
    const QSize ds = m_dot->sizeHint();
    const QRect g = geometry();
    // QRect::right() is one less than the true edge, hence the + 1. For a button at x = 100, 32
    // wide, and a dot 16 wide, x is 131 + 1 + 3 - 16 = 119, so the dot ends at 135, 3 past the
    // button's edge, and it starts 3 above the top.
    m_dot->setGeometry(g.right() + 1 + 3 - ds.width(), g.top() - 3, ds.width(), ds.height());
    m_dot->setVisible(isVisibleTo(parentWidget()));
    // Siblings created after the dot would otherwise cover it.
    m_dot->raise();
}

bool KestrowIconButton::event(QEvent *e)
{
    // The base class handles the event first and its result is returned; the work below only adds
    // to it.
    const bool r = QAbstractButton::event(e);
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // The dot gets no notice of the button's changes, so each one that affects its place,
        // visibility or parent is followed here.
        placeDot();
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        update();
        break;
    default:
        break;
    }
    return r;
}

void KestrowIconButton::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    if (m_active) {
        p.setBrush(sem.accentBg);
        p.drawRoundedRect(box, 8, 8);
    }
    // Drawn over the active fill, so hovering shows on a selected button too.
    if (underMouse() || isDown()) {
        p.setBrush(sem.hover);
        p.drawRoundedRect(box, 8, 8);
    }
    const QPixmap pm = tintedIcon(m_icon, m_iconSize, m_active ? sem.accent : sem.textSub, devicePixelRatioF());
    // Dividing by 2.0 keeps half pixels: an icon of 17 in a button of 32 starts at 7.5.
    if (!pm.isNull())
        p.drawPixmap(QPointF((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0), pm);
}

// --- StopButton ---

namespace {

// Used for both measuring and painting, so the label fits the width reserved for it.
TextStyle stopLabelStyle(const QColor &c)
{
    return kestrowTextIn(c, 13, false, 600);
}

} // namespace

StopButton::StopButton(const QString &label, std::function<void()> onTap, bool stopped, bool compact, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_onTap(std::move(onTap))
    , m_stopped(stopped)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("stopButton"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    apply();
}

void StopButton::setStopped(bool stopped, const QString &label)
{
    m_stopped = stopped;
    m_label = label;
    apply();
}

void StopButton::setShortcutKeys(const QString &keys)
{
    m_keys = keys;
    apply();
}

void StopButton::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    apply();
}

// Must run after any change to label, keys, compact or stopped state, because the fixed size does
// not follow sizeHint by itself. The compact form paints no label, so the tooltip carries it.
void StopButton::apply()
{
    setAccessibleName(m_label);
    setToolTip(m_compact ? m_label : QString());
    setFixedSize(sizeHint());
    update();
}

QSize StopButton::sizeHint() const
{
    // Padding on both sides plus the 15 icon: compact is 16 + 15 = 31. The full form with a label
    // 30.4 wide is 20 + 15 + 6 + 30.4 = 71.4, rounded up to 72.
    qreal w = 2 * (m_compact ? 8 : 10) + 15;
    if (!m_compact)
        w += 6 + QFontMetricsF(stopLabelStyle(Qt::black).font()).horizontalAdvance(m_label);
    // The key cap shows in compact form as well, but not once stopped.
    if (!m_stopped && !m_keys.isEmpty())
        w += 8 + Kbd::capSize(m_keys).width();
    return {int(std::ceil(w)), 32};
}

bool StopButton::event(QEvent *e)
{
    // The hover overlay depends on underMouse(), so entering and leaving both need a repaint.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

void StopButton::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    const QColor fg = m_stopped ? QColor(Qt::white) : sem.danger;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    paintRoundedBox(p, box, 8, m_stopped ? sem.danger : sem.dangerBg, QColor());
    if (underMouse() || isDown()) {
        QColor overlay = fg;
        // The overlay takes the foreground colour, and pressing makes it stronger than hovering.
        overlay.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawRoundedRect(box, 8, 8);
    }
    // From here x walks left to right through the widths that sizeHint added up.
    qreal x = m_compact ? 8 : 10;
    const qreal cy = box.height() / 2;
    paintKitIcon(p, KitIcon::stop, QRectF(x, cy - 7.5, 15, 15), fg);
    x += 15;
    if (!m_compact) {
        x += 6;
        const TextStyle s = stopLabelStyle(fg);
        const QFont font = s.font();
        const QFontMetricsF fm(font);
        p.setFont(font);
        p.setPen(fg);
        // drawText takes the baseline, so the text's top is found first: with cy 16, ascent 12 and
        // descent 4 the top is 8 and the baseline 20.
        p.drawText(QPointF(x, cy - (fm.ascent() + fm.descent()) / 2 + fm.ascent()), m_label);
        x += fm.horizontalAdvance(m_label);
    }
    if (!m_stopped && !m_keys.isEmpty()) {
        x += 8;
        const QSizeF cap = Kbd::capSize(m_keys);
        Kbd::paintCap(p, QPointF(x, cy - cap.height() / 2), m_keys, sem);
    }
}

} // namespace vt
