/*
 * Lays out a page's title, subtitle and optional bottom view by hand and paints the closing rule.
 * layoutFor is the single source of the geometry: the size hints and heightForWidth take its
 * height, and resizeEvent applies its rectangles. A change to the arrangement therefore belongs
 * there, so that the height asked for and the height used agree.
 */
#include "ui/kit/page_header.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"

#include <QLayoutItem>
#include <QPainter>

#include <cmath>

namespace vt {

PageHeader::PageHeader(const QString &title, const QString &subtitle, QWidget *bottom, QWidget *parent)
    : QWidget(parent)
    , m_bottom(bottom)
{
    setObjectName(QStringLiteral("pageHeader"));
    m_title = new StyledText(title, this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->size(27).weight(700).lineHeight(1.2).wrap();
    m_subtitle = new StyledText(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    m_subtitle->size(13).role(&Sem::muted).wrap().maxLines(2);
    if (m_bottom)
        m_bottom->setParent(this);
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Fixed);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

PageHeader::Geometry PageHeader::layoutFor(int width) const
{
    Geometry g;
    width = std::max(1, width);
    const bool narrow = isNarrowAt(width);
    // The subtitle's line limit depends on the width.
    const int subLines = narrow ? 4 : 2;

    const int titleNatural = m_title->sizeHint().width();
    int y = 0;
    if (narrow) {
        const int th = m_title->heightForWidth(width);
        g.title = QRect(0, 0, width, th);
        y = th;
        if (!m_subtitle->text().isEmpty()) {
            y += 6;
            const int sh = m_subtitle->heightFor(width, subLines);
            g.subtitle = QRect(0, y, width, sh);
            y += sh;
        }
    } else {
        // The title gets its natural width first and the subtitle the rest: at a width of 1000, a
        // title of 300 leaves 1000 − 312 = 688.
        const int tw = std::min(titleNatural, width);
        const int th = m_title->heightForWidth(tw);
        const int sx = tw + 12;
        const int sw = std::max(0, width - sx);
        // A title that fills the row leaves no width, so the subtitle is dropped as if it were
        // empty.
        const int sh = m_subtitle->text().isEmpty() || sw == 0 ? 0 : m_subtitle->heightFor(sw, subLines);
        // Title and subtitle (with 6 of room above it) centred on each other.
        const int subBox = sh > 0 ? sh + 6 : 0;
        // With a title 33 high and a subtitle of 19, the boxes are 33 and 25, which puts the
        // subtitle at 4 + 6 = 10.
        const int rowH = std::max(th, subBox);
        g.title = QRect(0, (rowH - th) / 2, tw, th);
        if (sh > 0)
            g.subtitle = QRect(sx, (rowH - subBox) / 2 + 6, sw, sh);
        y = rowH;
    }
    y += 16;
    if (m_bottom) {
        // Through a layout item, so the view's own minimum and maximum count.
        QWidgetItem item(m_bottom);
        const int bh = std::max(0, item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height());
        g.bottom = QRect(0, y, width, bh);
        y += bh;
    }
    g.height = y + 1; // the rule
    return g;
}

int PageHeader::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize PageHeader::sizeHint() const
{
    // At least 800, which is above the narrow limit, so a header not yet laid out is measured side
    // by side.
    const int w = std::max(width(), 800);
    return {w, heightForWidth(w)};
}

QSize PageHeader::minimumSizeHint() const
{
    return {0, heightForWidth(std::max(1, width()))};
}

void PageHeader::resizeEvent(QResizeEvent *)
{
    const Geometry g = layoutFor(width());
    // Has to match the line limit in layoutFor, which measured the rectangle set below.
    m_subtitle->maxLines(isNarrowAt(width()) ? 4 : 2);
    m_title->setGeometry(g.title);
    m_subtitle->setGeometry(g.subtitle);
    // The rectangle is empty when there is no subtitle or no room for it.
    m_subtitle->setVisible(!g.subtitle.isEmpty());
    if (m_bottom)
        m_bottom->setGeometry(g.bottom);
    // A new width can change the wrapped height, so the parent layout is asked again; once the
    // heights agree, the requests stop.
    if (g.height != height())
        updateGeometry();
}

void PageHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), Tokens::c(this).line);
}

} // namespace vt
