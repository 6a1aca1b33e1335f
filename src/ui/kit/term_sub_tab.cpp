/*
 * Paints a tab with its label, optional count and underline, and passes clicks on to a callback.
 * The selected state is the button's own checked flag, set through setSelected() and read back
 * when painting. The count is held here, and changing it alters the width, so setCount() asks for
 * a new layout as well as a repaint. The two style helpers serve both measuring and painting,
 * which keeps the size in step with what is drawn.
 */
#include "ui/kit/term_sub_tab.h"

#include "ui/kit/kestrow_parts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

namespace {

TextStyle subTabLabelStyle(const QColor &color, bool selected)
{
    return kestrowTextIn(color, 15, false, selected ? 600 : 400);
}

TextStyle subTabCountStyle(const QColor &color)
{
    return kestrowTextIn(color, 12, true);
}

} // namespace

TermSubTab::TermSubTab(const QString &label, bool selected, std::function<void()> onTap, std::optional<int> count,
                       QWidget *parent)
    : TapTarget(parent)
    , m_label(label)
    , m_onTap(std::move(onTap))
    , m_count(count)
{
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(label);
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a tab without a callback ignores the tap.
        if (m_onTap)
            m_onTap();
    });
}

void TermSubTab::setSelected(bool selected)
{
    setChecked(selected);
    updateGeometry();
    update();
}

void TermSubTab::setCount(std::optional<int> count)
{
    m_count = count;
    updateGeometry();
    update();
}

QSize TermSubTab::sizeHint() const
{
    // Measured semibold either way, so selecting a tab does not move its neighbours.
    qreal w = QFontMetricsF(subTabLabelStyle(Qt::black, true).font()).horizontalAdvance(m_label);
    if (m_count)
        w += 6 + QFontMetricsF(subTabCountStyle(Qt::black).font()).horizontalAdvance(countText());
    // The 24 is the 12 of space on both sides: a label of 50 and a count of 14 give 50 + 6 + 14 +
    // 24 = 94.
    return {int(std::ceil(w)) + 24, 40};
}

void TermSubTab::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    const bool selected = isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At a height of 40 the state layer spans 4 to 34 and the underline 38 to 40.
    const QRectF box(rect());
    // Above the underline, so the overlay never covers it.
    paintStateLayer(p, box.adjusted(0, 4, 0, -6), 8, sem);
    if (selected)
        p.fillRect(QRectF(0, box.height() - 2, box.width(), 2), sem.accent);

    const TextStyle label = subTabLabelStyle(selected ? sem.text : sem.muted, selected);
    const QFont labelFont = label.font();
    const QFontMetricsF lfm(labelFont);
    // Label and count share one baseline, centred on the label's line.
    const qreal baseline = centredBaseline(lfm, box.center().y());
    p.setFont(labelFont);
    p.setPen(label.color);
    p.drawText(QPointF(12, baseline), m_label);
    if (m_count) {
        const TextStyle count = subTabCountStyle(sem.faint);
        p.setFont(count.font());
        p.setPen(count.color);
        // The label is measured here in the weight it is drawn in, so the gap of 6 holds whether
        // or not the tab is selected.
        p.drawText(QPointF(12 + lfm.horizontalAdvance(m_label) + 6, baseline), countText());
    }
}

} // namespace vt
