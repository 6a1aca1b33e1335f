/*
 * Builds the text styles, page margins and grade colours that pages share, and paints a set of
 * small widgets with them. Each widget stores only what it shows, such as a role, a count or a
 * grade, and looks up its theme colours through Tokens::c(this) while painting, so a repaint is
 * enough to pick up other colours. Where a widget's size depends on its text, the size hint and
 * the painting measure with the same font settings, and the two must be changed together.
 */
#include "ui/kit/kestrow_parts.h"

#include "ui/theme/fonts.h"
#include "ui/theme/painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

namespace vt {

TextStyle kestrowTextIn(QColor color, qreal size, bool mono, int weight)
{
    TextStyle s;
    s.families = mono ? fonts::monoFamilies() : fonts::uiFamilies();
    s.size = size;
    s.weight = weight;
    s.height = 1.45;
    s.letterSpacing = mono ? 0 : (size >= 21 ? -0.4 : -0.07);
    s.color = color;
    return s;
}

TextStyle kestrowText(const QWidget *context, qreal size, std::optional<QColor> color, bool mono, int weight)
{
    // The widget is used for a theme lookup only when no colour was given.
    return kestrowTextIn(color ? *color : Tokens::c(context).text, size, mono, weight);
}

TextStyle kestrowTableHead(const QWidget *context)
{
    return kestrowText(context, 12, Tokens::c(context).muted, false, 500);
}

QMargins pagePadding(int width)
{
    // The two breakpoints are independent: a width of 800 gives sides of 32 but a top of 24, and
    // both are 32 from 1024 up.
    const int side = width >= 768 ? 32 : 20;
    const int top = width >= 1024 ? 32 : 24;
    return QMargins(side, top, side, 32);
}

QColor gradeColorIn(const Sem &sem, ServerGrade grade)
{
    switch (grade) {
    case ServerGrade::production:
        return sem.danger;
    case ServerGrade::staging:
        return sem.warn;
    case ServerGrade::development:
        // Development leaves the switch and shares the final return, so a value outside the three
        // grades also ends up as `ok`.
        break;
    }
    return sem.ok;
}

QColor gradeColorOf(const QWidget *context, ServerGrade grade)
{
    return gradeColorIn(Tokens::c(context), grade);
}

// --- HRule ---

HRule::HRule(QWidget *parent, SemRole role)
    : QWidget(parent)
    , m_role(role)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HRule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The role is a pointer to member, resolved against the colour set in force at this paint; no
    // colour is stored in the widget.
    p.fillRect(rect(), Tokens::c(this).*m_role);
}

// --- KitIconView ---

KitIconView::KitIconView(KitIcon icon, int size, SemRole role, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_size(size)
    , m_role(role)
{
    setFixedSize(size, size);
}

void KitIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintKitIcon(p, m_icon, QRectF(rect()), Tokens::c(this).*m_role);
}

// --- Kbd ---

namespace {

TextStyle kbdStyle(const Sem &sem)
{
    TextStyle s = kestrowTextIn(sem.faint, 12, true, 400);
    // With size 12 this makes a text line of 16.8, and a cap of 18.8 once capSize adds its 2.
    s.height = 1.4;
    return s;
}

} // namespace

Kbd::Kbd(const QString &keys, QWidget *parent)
    : QWidget(parent)
    , m_keys(keys)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSizeF Kbd::capSize(const QString &keys)
{
    // Only the font is measured here, so the colour set does not matter; the light one stands in
    // because a static method has no widget to look one up with.
    const TextStyle s = kbdStyle(Sem::light());
    const QFontMetricsF fm(s.font());
    // The 12 is 6 of space on each side and the 2 is 1 above and below; paintCap starts its text
    // at those same offsets.
    return {fm.horizontalAdvance(keys) + 12, s.size * s.height + 2};
}

void Kbd::paintCap(QPainter &painter, const QPointF &topLeft, const QString &keys, const Sem &sem)
{
    const QSizeF size = capSize(keys);
    const QRectF box(topLeft, size);
    paintRoundedBox(painter, box, 4, sem.sunken, QColor());
    const TextStyle s = kbdStyle(sem);
    const QFont font = s.font();
    const QFontMetricsF fm(font);
    // The cap is also drawn inside other controls, so the caller's font and pen are put back
    // afterwards.
    painter.save();
    painter.setFont(font);
    painter.setPen(s.color);
    const qreal lineH = s.size * s.height;
    // drawText takes a baseline, so the glyph box is centred in the line first. With an ascent of
    // 11 and a descent of 3, (16.8 − 14) / 2 = 1.4 lies above the glyphs and the baseline is 1 +
    // 1.4 + 11 = 13.4 below the top.
    const qreal baseline = box.top() + 1 + (lineH - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    painter.drawText(QPointF(box.left() + 6, baseline), keys);
    painter.restore();
}

QSize Kbd::sizeHint() const
{
    const QSizeF s = capSize(m_keys);
    // Rounded up, since a hint cut to whole pixels would clip the fractional cap: 18.8 becomes 19.
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void Kbd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF s = capSize(m_keys);
    // A widget taller than the cap keeps it vertically centred; horizontally it starts at the left
    // edge.
    paintCap(p, QPointF(0, (height() - s.height()) / 2), m_keys, Tokens::c(this));
}

// --- CountDot ---

CountDot::CountDot(int count, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
    , m_color(color)
    , m_repaint(repaintInterval, [this] { update(); })
{
    // Mouse events go to what lies beneath, so a dot laid over a button's corner does not swallow
    // its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CountDot::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    // The size follows the count at once, and only the repaint request below is paced.
    // updateGeometry tells a surrounding layout, while adjustSize covers a dot that is placed by
    // hand.
    updateGeometry();
    adjustSize();
    // An upload count moves with every recorded chunk while output floods in, and every repaint is
    // a pass of the window's backing store (with a display round trip) on the thread that feeds
    // the terminal: a moving count is shown at a steady pace instead.
    m_repaint.request();
}

void CountDot::setColor(std::optional<QColor> color)
{
    if (color == m_color)
        return;
    // Unlike a count, a colour is repainted without pacing. An empty value goes back to the
    // theme's `danger` in paintEvent.
    m_color = color;
    update();
}

QString CountDot::shownText() const
{
    return textFor(m_count);
}

QSize CountDot::sizeHint() const
{
    const TextStyle s = kestrowTextIn(Qt::black, 11, true, 600);
    const qreal textW = QFontMetricsF(s.font()).horizontalAdvance(shownText());
    // Leaves 4 on each side of the text but never gets narrower than high: a text 7 wide needs 15
    // and gets 18, a circle, while one 20.2 wide needs 28.2 and gets 29.
    return {std::max(18, int(std::ceil(textW + 8))), 18};
}

void CountDot::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    paintRoundedBox(p, box, 9, m_color.value_or(sem.danger), sem.bg, 2);
    // Must stay the same font as in sizeHint, or the text no longer fits the width computed there.
    TextStyle s = kestrowTextIn(sem.onAccent, 11, true, 600);
    s.height = 1;
    p.setFont(s.font());
    p.setPen(s.color);
    p.drawText(box, Qt::AlignCenter, shownText());
}

// --- Avatar ---

Avatar::Avatar(const QString &name, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
{
    setFixedSize(size, size);
}

void Avatar::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

QString Avatar::initialOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // Cuts at a grapheme boundary, so an emoji made of several UTF-16 units or a letter with
    // combining marks stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    // The finder returns −1 when it has no boundary to offer; one unit is taken then.
    return name.left(end > 0 ? end : 1);
}

void Avatar::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(sem.accentBg);
    p.drawEllipse(QRectF(0, 0, m_size, m_size));
    // The letter stays at size 13 whatever the diameter of the circle.
    TextStyle s = kestrowTextIn(sem.accent, 13, false, 600);
    s.height = 1;
    p.setFont(s.font());
    p.setPen(s.color);
    p.drawText(QRectF(0, 0, m_size, m_size), Qt::AlignCenter, initial());
}

// --- GradeBar ---

GradeBar::GradeBar(ServerGrade grade, int height, QWidget *parent)
    : QWidget(parent)
    , m_grade(grade)
    , m_height(height)
{
    setFixedSize(3, height);
}

void GradeBar::setGrade(ServerGrade grade)
{
    m_grade = grade;
    update();
}

void GradeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(gradeColorOf(this, m_grade));
    // The radius of 2 is more than half the width of 3, so Qt limits it to 1.5 horizontally and
    // the ends come out fully rounded.
    p.drawRoundedRect(QRectF(0, 0, 3, m_height), 2, 2);
}

// --- DashedBox ---

DashedBox::DashedBox(QWidget *child, std::function<void()> onTap, int height, QWidget *parent)
    : QAbstractButton(parent)
    , m_onTap(std::move(onTap))
    , m_height(height)
{
    // Makes Qt send the HoverEnter and HoverLeave events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child, 0, Qt::AlignCenter);
    // `clicked` covers the keyboard as well as the mouse, and an empty callback makes the tap do
    // nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

QSize DashedBox::sizeHint() const
{
    return {QAbstractButton::sizeHint().width(), m_height};
}

bool DashedBox::event(QEvent *e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    // The base class must still see the event, as presses, keys and painting are dispatched from
    // there.
    return QAbstractButton::event(e);
}

void DashedBox::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the stroke of 1.2, so the outer edge of the outline stays inside the widget instead of
    // being clipped.
    const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(sem.hover);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
    // Dashes of 5 every 9 along the outline, starting at the contour's start; Qt's dash pattern
    // is in units of the pen width.
    const qreal stroke = 1.2;
    QPen pen(sem.lineStrong, stroke);
    // Square caps would add 0.6 to both ends of each dash, turning 5 on and 4 off into 6.2 and
    // 2.8.
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({5 / stroke, 4 / stroke});
    p.setPen(pen);
    // Clears the hover brush set above; otherwise the outline would fill the box with the overlay
    // a second time.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 16, 16);
}

} // namespace vt
