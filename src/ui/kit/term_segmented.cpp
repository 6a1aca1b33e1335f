/*
 * Lays out a row of checkable segments inside a hidden-scrollbar scroll area and draws a bordered,
 * shadowed box around it. setSegments builds the buttons, and setSelected then marks the chosen
 * ones; a click goes out as tapped with the segment's index. One event filter serves two sources:
 * wheel events on the viewport, and focus events on the segments. The shadow depends on the theme,
 * so it is fetched on show and again on a palette change.
 */
#include "ui/kit/term_segmented.h"

#include "ui/kit/box_shadow_effect.h"
#include "ui/kit/kestrow_parts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace vt {

namespace {

// Border 1 and inner space 2 around the row.
constexpr int segmentedInset = 3;

TextStyle segmentStyle(const QColor &color, bool compact)
{
    return kestrowTextIn(color, compact ? 12 : 13, false, 500);
}

} // namespace

// --- TermSegment ---

TermSegment::TermSegment(const QString &label, bool compact, QWidget *parent)
    : TapTarget(parent)
    , m_label(label)
    , m_compact(compact)
{
    setCheckable(true);
    setAccessibleName(label);
    setFixedHeight(compact ? 28 : 32);
    // A fixed policy keeps each segment at its sizeHint width, which the row's own sizeHint adds
    // up.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TermSegment::sizeHint() const
{
    const QFontMetricsF fm(segmentStyle(Qt::black, m_compact).font());
    return {int(std::ceil(fm.horizontalAdvance(m_label))) + 2 * (m_compact ? 8 : 12), m_compact ? 28 : 32};
}

void TermSegment::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const bool selected = isChecked();
    if (selected)
        paintRoundedBox(p, box, 8, sem.accent, QColor());
    // Comes after the accent fill, which would otherwise cover the state layer of a selected
    // segment.
    paintStateLayer(p, box, 8, sem);
    const TextStyle s = segmentStyle(selected ? sem.onAccent : sem.textSub, m_compact);
    const qreal w = QFontMetricsF(s.font()).horizontalAdvance(m_label);
    drawTextLine(p, s, (box.width() - w) / 2, box.center().y(), m_label);
}

// --- TermSegmentedBase ---

TermSegmentedBase::TermSegmentedBase(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_shadow(new BoxShadowEffect(12, this))
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(2);
    m_row->setAutoFillBackground(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    // m_row was created without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_row);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    // A wheel over the row scrolls it sideways.
    m_scroll->viewport()->installEventFilter(this);
    auto *frame = new QHBoxLayout(this);
    frame->setContentsMargins(segmentedInset, segmentedInset, segmentedInset, segmentedInset);
    frame->addWidget(m_scroll);
    setGraphicsEffect(m_shadow);
    setFixedHeight((compact ? 28 : 32) + 2 * segmentedInset);
}

// Destroys the old segments at once, so pointers to them must not be kept across this call. The
// new ones start unchecked until setSelected runs.
void TermSegmentedBase::setSegments(const QStringList &labels)
{
    qDeleteAll(m_segments);
    m_segments.clear();
    for (int i = 0; i < labels.size(); ++i) {
        auto *s = new TermSegment(labels[i], m_compact, m_row);
        connect(s, &QAbstractButton::clicked, this, [this, i] { tapped(i); });
        // Keyboard focus brings a segment that lies outside the visible part into view.
        s->installEventFilter(this);
        m_rowLayout->addWidget(s);
        m_segments << s;
    }
    updateGeometry();
}

// A checkable button flips its own state on a click, so this must run after a tap for the marks to
// match the real selection. value(i) gives false past the end of the list, so a short list leaves
// the remaining segments unchecked.
void TermSegmentedBase::setSelected(const QList<bool> &selected)
{
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setChecked(selected.value(i));
        m_segments[i]->update();
    }
}

QSize TermSegmentedBase::sizeHint() const
{
    int w = 0;
    // The 2 repeats the layout's spacing and must change with it. Three segments of 50 give 150 +
    // 4, and 160 with the insets.
    for (int i = 0; i < m_segments.size(); ++i)
        w += m_segments[i]->sizeHint().width() + (i > 0 ? 2 : 0);
    return {w + 2 * segmentedInset, height()};
}

QSize TermSegmentedBase::minimumSizeHint() const
{
    // Narrower than the row: it scrolls.
    const int first = m_segments.isEmpty() ? 0 : m_segments.first()->sizeHint().width();
    // The first segment counts for at most 64, so the minimum width is never above 70.
    return {std::min(first, 64) + 2 * segmentedInset, height()};
}

void TermSegmentedBase::applyShadow()
{
    try {
        // Tokens::c can throw while the widget has no theme yet; the shadow then stays as it was
        // until showEvent tries again.
        m_shadow->setShadows(Tokens::c(this).shadowSm);
    } catch (const std::logic_error &) {
        // Not themed yet: set when shown.
    }
}

void TermSegmentedBase::showEvent(QShowEvent *e)
{
    applyShadow();
    QWidget::showEvent(e);
}

void TermSegmentedBase::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        applyShadow();
    QWidget::changeEvent(e);
}

bool TermSegmentedBase::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_scroll->viewport() && e->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(e);
        const QPoint d = wheel->angleDelta();
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        if (bar->maximum() == 0)
            return false; // the row fits: the page scrolls
        // A usual wheel notch of 120 moves the row by 60 pixels, and turning down (negative) moves
        // it towards the end. Sideways movement wins when there is some, and setValue keeps the
        // result within the bar's range.
        bar->setValue(bar->value() - (d.x() != 0 ? d.x() : d.y()) / 2);
        return true;
    }
    if (e->type() == QEvent::FocusIn) {
        // The cast is null for the viewport, which shares this filter. The event is not consumed,
        // so the segment still handles its focus.
        if (auto *s = qobject_cast<TermSegment *>(watched))
            m_scroll->ensureWidgetVisible(s, 8, 0);
    }
    return QWidget::eventFilter(watched, e);
}

void TermSegmentedBase::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()), 12, sem.surface, sem.lineStrong, 1);
}

} // namespace vt
