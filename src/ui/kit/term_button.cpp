/*
 * Draws a push button from its options and the current `Sem` colours, worked out afresh on each
 * paint. Changes to the callback or the busy flag go through `applyState`, which brings the
 * enabled flag, size, shadow and spinner in line with `m_options`; a new label or icon only needs
 * new geometry and a repaint. A click reaches `press`, which reads the callback at that moment, so
 * replacing it needs no new connection. The shadow effect and the spinner animation are objects
 * that live between paints, which is why show, hide, palette and parent events have to refresh
 * them.
 */
#include "ui/kit/term_button.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/progress_spinner.h"
#include "ui/theme/painting.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace vt {

namespace {

// The colours and hover style of one kind. `neutralHover` picks the overlay in `paintEvent`:
// `Sem::hover` when true, else a faint wash of `fg`.
struct Look {
    QColor fg;
    QColor bg;
    QColor border;
    bool shadow;
    bool neutralHover;
};

// Maps a kind to its look. `normal` leaves the switch and takes the final return, so a value
// outside the enum would also get the normal look. The other kinds carry an invalid `QColor` as
// border.
Look lookFor(TermButtonKind kind, const Sem &s)
{
    switch (kind) {
    case TermButtonKind::primary:
        return {s.onAccent, s.accent, QColor(), true, false};
    case TermButtonKind::danger:
        return {s.danger, s.dangerBg, QColor(), false, false};
    case TermButtonKind::dangerFilled:
        return {QColor(Qt::white), s.danger, QColor(), false, false};
    case TermButtonKind::normal:
        break;
    }
    return {s.text, s.surface, s.lineStrong, true, true};
}

constexpr int spinnerSize = 13;

} // namespace

TermButton::TermButton(const QString &label, Options options, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_options(std::move(options))
{
    setText(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &TermButton::press);
    // Has to run last: it reads `m_options` and sets the size, the enabled flag and, if a theme is
    // already reachable, the shadow.
    applyState();
}

TermButton::~TermButton() = default;

void TermButton::setLabel(const QString &label)
{
    m_label = label;
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TermButton::setOnPressed(std::function<void()> onPressed)
{
    m_options.onPressed = std::move(onPressed);
    applyState();
}

void TermButton::setBusy(bool busy)
{
    m_options.busy = busy;
    applyState();
}

void TermButton::setButtonIcon(const QIcon &icon)
{
    m_options.icon = icon;
    updateGeometry();
    update();
}

// An explicit `kind` wins over the `primary` flag, so `primary` with `kind` set to `danger` gives
// `danger`.
TermButtonKind TermButton::resolvedKind() const
{
    if (m_options.kind)
        return *m_options.kind;
    return m_options.primary ? TermButtonKind::primary : TermButtonKind::normal;
}

int TermButton::buttonHeight() const
{
    // `wide` is tested before `small` here and in `labelSize`, while `horizontalPadding` looks at
    // `small` alone first. With both set the button is 40 high with size 15 text and a padding of
    // 10.
    return m_options.wide ? 40 : (m_options.small ? 28 : 36);
}

int TermButton::horizontalPadding() const
{
    if (m_options.small)
        return 10;
    return resolvedKind() == TermButtonKind::primary ? 16 : 12;
}

int TermButton::labelSize() const
{
    return m_options.wide ? 15 : (m_options.small ? 12 : 13);
}

int TermButton::labelWeight() const
{
    return m_options.wide ? 600 : 500;
}

// Busy outranks the icon: the spinner takes its place, and `sizeHint` and `paintEvent` both ask
// here so that the measured and the drawn content agree.
TermButton::Lead TermButton::lead() const
{
    if (m_options.busy)
        return Lead::spinner;
    return m_options.icon.isNull() ? Lead::none : Lead::icon;
}

QSize TermButton::sizeHint() const
{
    // The colour has no bearing on the measured width, so black stands in for the real one.
    const TextStyle s = kestrowTextIn(Qt::black, labelSize(), false, labelWeight());
    qreal w = QFontMetricsF(s.font()).horizontalAdvance(m_label) + 2 * horizontalPadding();
    switch (lead()) {
    case Lead::spinner:
        w += spinnerSize + 8;
        break;
    case Lead::icon:
        // The icon sizes and gaps must match those in `paintEvent`. A small button with an icon
        // and a label 41.3 wide needs 41.3 + 20 + 19 = 80.3, rounded up to 81 so that the label is
        // not cut.
        w += (m_options.small ? 13 : 15) + 6;
        break;
    case Lead::none:
        break;
    }
    return {int(std::ceil(w)), buttonHeight()};
}

void TermButton::press()
{
    // A busy button keeps its look but does nothing.
    if (m_options.onPressed && !m_options.busy)
        m_options.onPressed();
}

void TermButton::applyState()
{
    // Only the callback decides whether the button is enabled. A busy button stays enabled and
    // keeps its focus; `press` is what holds the tap back.
    setEnabled(bool(m_options.onPressed));
    setSizePolicy(m_options.wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(buttonHeight());
    updateShadow();
    updateSpinner();
    updateGeometry();
    update();
}

void TermButton::updateShadow()
{
    // The small shadow falls outside the button's box, which only an effect may paint into.
    const Sem *sem = nullptr;
    try {
        // `Tokens::c` throws while no theme can be found for the widget. Unlike `paintEvent`, this
        // method can run that early, from the constructor, so it catches the error and leaves the
        // effect as it was.
        sem = &Tokens::c(this);
    } catch (const std::logic_error &) {
        return; // not themed yet: set again when the widget joins a themed tree
    }
    const Look look = lookFor(resolvedKind(), *sem);
    if (!look.shadow || sem->shadowSm.isEmpty()) {
        // Qt deletes the installed effect when it is replaced by null.
        setGraphicsEffect(nullptr);
        return;
    }
    const BoxShadow &bs = sem->shadowSm.first();
    // An effect that is already installed is adjusted in place, so repeated theme or state changes
    // do not create a new one each time.
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setColor(bs.color);
    effect->setOffset(bs.offset);
    effect->setBlurRadius(bs.blurRadius);
}

void TermButton::updateSpinner()
{
    // The animation runs only while it can be seen. Qt updates the visible flag before it sends
    // the show and hide events, so calling this from both handlers starts and stops it at the
    // right time.
    const bool run = m_options.busy && isVisible();
    if (run && !m_spin) {
        m_spin = startTurning(this, [this](qreal angle) {
            m_spinAngle = angle;
            update();
        });
    } else if (!run && m_spin) {
        // Stopping first ends the angle updates at once, though the object itself goes later from
        // the event loop. Clearing the pointer lets the next busy phase start a new animation.
        m_spin->stop();
        m_spin->deleteLater();
        m_spin = nullptr;
    }
}

bool TermButton::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        update();
        break;
    // A new parent can bring another theme, or the first one after construction without any.
    case QEvent::ParentChange:
        updateShadow();
        break;
    default:
        break;
    }
    return QAbstractButton::event(e);
}

void TermButton::changeEvent(QEvent *e)
{
    // `paintEvent` reads its colours anew, but the effect holds its own copy of the shadow colour
    // and has to be given the new one.
    if (e->type() == QEvent::PaletteChange)
        updateShadow();
    QAbstractButton::changeEvent(e);
}

void TermButton::showEvent(QShowEvent *e)
{
    updateShadow();
    updateSpinner();
    QAbstractButton::showEvent(e);
}

void TermButton::hideEvent(QHideEvent *e)
{
    updateSpinner();
    QAbstractButton::hideEvent(e);
}

void TermButton::focusInEvent(QFocusEvent *e)
{
    const Qt::FocusReason r = e->reason();
    // A click or a focus change made by the program gives another reason, so no ring is drawn
    // then.
    m_keyboardFocus = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(e);
}

void TermButton::focusOutEvent(QFocusEvent *e)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(e);
}

void TermButton::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    const Look look = lookFor(resolvedKind(), sem);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());

    const QRectF box = QRectF(rect());
    paintRoundedBox(p, box, 8, look.bg, look.border, 1);

    // Hover and press: the neutral overlay on a normal button; the accent-tinted default of the
    // toolkit (the foreground at low alpha) on the others.
    if (isEnabled() && !m_options.busy && (underMouse() || isDown())) {
        // On a normal button a press doubles the hover alpha, capped at 1: 0.06 becomes 0.12. The
        // other kinds use their text colour at 0.08 on hover and 0.10 when pressed.
        QColor overlay = look.neutralHover ? sem.hover : look.fg;
        if (!look.neutralHover)
            overlay.setAlphaF(isDown() ? 0.10 : 0.08);
        else if (isDown())
            overlay.setAlphaF(std::min<float>(1.0f, overlay.alphaF() * 2));
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawRoundedRect(box, 8, 8);
    }
    if (hasFocus() && m_keyboardFocus) {
        QPen ring(sem.focusRing, 2);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on its path, so moving the path in by 1 keeps the whole ring
        // inside the box, and the radius drops from 8 to 7 to follow the corner.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    }

    const TextStyle ts = kestrowTextIn(look.fg, labelSize(), false, labelWeight());
    const QFont font = ts.font();
    const QFontMetricsF fm(font);
    const qreal textW = fm.horizontalAdvance(m_label);
    qreal leadW = 0;
    const int iconSize = m_options.small ? 13 : 15;
    if (lead() == Lead::spinner)
        leadW = spinnerSize + 8;
    else if (lead() == Lead::icon)
        leadW = iconSize + 6;
    const qreal contentW = leadW + textW;
    // Lead and label are centred as one group. In a box 100 wide, a 40-wide label with a 15-wide
    // icon and its gap of 6 makes 61, so the icon starts at 19.5 and the label at 40.5.
    qreal x = (box.width() - contentW) / 2;
    const qreal cy = box.height() / 2;

    if (lead() == Lead::spinner) {
        const QRectF r(x + 1, cy - spinnerSize / 2.0 + 1, spinnerSize - 2, spinnerSize - 2);
        paintSpinnerArc(p, r, m_spinAngle, look.fg, 2);
        x += spinnerSize + 8;
    } else if (lead() == Lead::icon) {
        const QPixmap pm = tintedIcon(m_options.icon, iconSize, look.fg, devicePixelRatioF());
        p.drawPixmap(QPointF(x, cy - iconSize / 2.0), pm);
        x += iconSize + 6;
    }
    p.setFont(font);
    p.setPen(look.fg);
    // `drawText` takes the baseline, not the top. With ascent 12, descent 4 and the centre at 18
    // the baseline falls at 18 - 8 + 12 = 22.
    p.drawText(QPointF(x, cy - (fm.ascent() + fm.descent()) / 2 + fm.ascent()), m_label);
}

} // namespace vt
