/*
 * Breaks plain text into lines with QTextLayout and paints them on rows of a fixed height. The
 * setters store a property, then ask for new geometry or, when the size cannot change, only for a
 * repaint. Size hints and painting both go through layoutAt, which lays the text out anew on each
 * call, so measured and drawn lines follow the same rules. The row height is the font size times
 * the line height multiple, whatever the font's own metrics say.
 */
#include "ui/kit/styled_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vt {

namespace {

// QTextLayout breaks a line at the line separator but not at a newline character, so each newline
// is swapped for one; the length stays the same.
QString displayText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return t;
}

} // namespace

StyledText::StyledText(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StyledText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    restyle();
}

StyledText &StyledText::size(qreal px)
{
    m_size = px;
    restyle();
    return *this;
}

StyledText &StyledText::weight(int cssWeight)
{
    m_weight = cssWeight;
    restyle();
    return *this;
}

StyledText &StyledText::mono(bool on)
{
    m_mono = on;
    restyle();
    return *this;
}

StyledText &StyledText::role(SemRole role)
{
    m_role = role;
    // An invalid fixed colour means the role decides, so the last call of role and color wins.
    m_fixed = QColor();
    update();
    return *this;
}

StyledText &StyledText::color(const QColor &fixed)
{
    m_fixed = fixed;
    update();
    return *this;
}

StyledText &StyledText::lineHeight(qreal multiple)
{
    m_lineHeight = multiple;
    restyle();
    return *this;
}

StyledText &StyledText::letterSpacing(qreal px)
{
    m_letterSpacing = px;
    restyle();
    return *this;
}

StyledText &StyledText::maxLines(int lines)
{
    m_maxLines = lines;
    restyle();
    return *this;
}

StyledText &StyledText::wrap(bool on)
{
    m_wrap = on;
    QSizePolicy p = sizePolicy();
    p.setHeightForWidth(on);
    setSizePolicy(p);
    restyle();
    return *this;
}

StyledText &StyledText::align(Qt::Alignment alignment)
{
    m_align = alignment;
    update();
    return *this;
}

StyledText &StyledText::strike(bool on)
{
    m_strike = on;
    update();
    return *this;
}

void StyledText::restyle()
{
    updateGeometry();
    update();
}

TextStyle StyledText::style() const
{
    const QColor c = m_fixed.isValid() ? m_fixed : Tokens::c(this).*m_role;
    TextStyle s = kestrowTextIn(c, m_size, m_mono, m_weight);
    s.height = m_lineHeight;
    if (m_letterSpacing)
        s.letterSpacing = *m_letterSpacing;
    return s;
}

// Lays the text out at a width and reports the lines to show, whether text is cut, and the widest
// line. A caller that draws passes its own layout to keep the lines; otherwise a local one is
// thrown away. A negative maxLines means the widget's own limit, 0 none.
StyledText::Laid StyledText::layoutAt(qreal width, QTextLayout *layout, int maxLines) const
{
    if (maxLines < 0)
        maxLines = m_maxLines;
    Laid laid;
    QTextLayout local;
    QTextLayout &tl = layout ? *layout : local;
    tl.setText(displayText(m_text));
    // Colour does not matter for measuring; skip the theme lookup when not painting.
    TextStyle s = kestrowTextIn(Qt::black, m_size, m_mono, m_weight);
    if (m_letterSpacing)
        s.letterSpacing = *m_letterSpacing;
    QFont font = s.font();
    font.setStrikeOut(m_strike);
    tl.setFont(font);
    QTextOption opt;
    // ManualWrap breaks only at line separators, so unwrapped text still keeps its own line
    // breaks.
    opt.setWrapMode(m_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    opt.setUseDesignMetrics(true);
    tl.setTextOption(opt);
    tl.beginLayout();
    int count = 0;
    for (;;) {
        QTextLine line = tl.createLine();
        if (!line.isValid())
            break;
        // Without wrapping the line gets room to spare, so naturalTextWidth reports its full
        // width; a wrapped line gets at least 1, even in a widget still 0 wide.
        line.setLineWidth(m_wrap ? std::max<qreal>(1, width) : 1e6);
        laid.naturalWidth = std::max(laid.naturalWidth, line.naturalTextWidth());
        ++count;
    }
    tl.endLayout();
    laid.lines = count;
    // Too many lines cut the count; unwrapped text can also be cut by width alone, with half a
    // pixel allowed for rounding. Without a line limit neither applies and elided stays false.
    if (maxLines > 0 && count > maxLines) {
        laid.lines = maxLines;
        laid.elided = true;
    } else if (!m_wrap && maxLines > 0 && laid.naturalWidth > width + 0.5) {
        laid.elided = true;
    }
    return laid;
}

qreal StyledText::singleLineWidth() const
{
    return layoutAt(1e6, nullptr).naturalWidth;
}

int StyledText::shownLines(int width) const
{
    return m_text.isEmpty() ? 0 : layoutAt(width, nullptr).lines;
}

bool StyledText::isElided(int width) const
{
    return layoutAt(width, nullptr).elided;
}

int StyledText::heightForWidth(int width) const
{
    return heightFor(width, m_maxLines);
}

int StyledText::heightFor(int width, int maxLines) const
{
    // Empty text still takes one line's height: at 13 and 1.45 that is 18.85, so 19.
    const int lines = std::max(1, m_text.isEmpty() ? 1 : layoutAt(width, nullptr, maxLines).lines);
    return int(std::ceil(lines * m_size * m_lineHeight));
}

QSize StyledText::sizeHint() const
{
    const qreal natural = singleLineWidth();
    if (!m_wrap) {
        const Laid laid = layoutAt(1e6, nullptr);
        return {int(std::ceil(natural)), int(std::ceil(std::max(1, laid.lines) * m_size * m_lineHeight))};
    }
    // Wrapping text prefers a comfortable reading width and grows in height as it narrows.
    const int w = int(std::ceil(std::min<qreal>(natural, 480)));
    return {w, heightForWidth(w)};
}

QSize StyledText::minimumSizeHint() const
{
    // Wrapping or limited text may shrink to no width at all, since it can break or be elided. The
    // wrapped height follows the current width; the number of unwrapped lines does not depend on
    // width, so 1 does.
    if (m_wrap || m_maxLines > 0)
        return {0, heightForWidth(m_wrap ? std::max(1, width()) : 1)};
    return sizeHint();
}

void StyledText::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QTextLayout tl;
    const qreal width = contentsRect().width();
    const Laid laid = layoutAt(width, &tl);
    const TextStyle s = style();
    QFont font = s.font();
    font.setStrikeOut(m_strike);
    const QFontMetricsF fm(font);
    const qreal lineH = m_size * m_lineHeight;
    const qreal blockH = laid.lines * lineH;

    qreal top = contentsRect().top();
    if (m_align & Qt::AlignVCenter)
        top += (contentsRect().height() - blockH) / 2;
    else if (m_align & Qt::AlignBottom)
        top += contentsRect().height() - blockH;

    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(s.color);
    p.setFont(font);
    // Half the space the row has beyond the glyphs goes above them: a row of 18.85 with ascent and
    // descent totalling 16 leaves 1.425. It is negative when the row is tighter than the font.
    const qreal lead = (lineH - (fm.ascent() + fm.descent())) / 2;
    for (int i = 0; i < laid.lines; ++i) {
        const QTextLine line = tl.lineAt(i);
        const qreal baseline = top + i * lineH + lead + fm.ascent();
        const bool last = i == laid.lines - 1;
        if (last && laid.elided) {
            // The elided line takes all text from its start to the end, not just what the wrap put
            // there, so the cut falls at the width's edge; line breaks become spaces because it is
            // drawn as one line.
            QString rest = tl.text().mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString shown = fm.elidedText(rest.trimmed(), Qt::ElideRight, width);
            qreal x = contentsRect().left();
            if (m_align & Qt::AlignHCenter)
                x += (width - fm.horizontalAdvance(shown)) / 2;
            else if (m_align & Qt::AlignRight)
                x += width - fm.horizontalAdvance(shown);
            p.drawText(QPointF(x, baseline), shown);
            break;
        }
        qreal x = contentsRect().left();
        const qreal w = line.naturalTextWidth();
        if (m_align & Qt::AlignHCenter)
            x += (width - w) / 2;
        else if (m_align & Qt::AlignRight)
            x += width - w;
        // Line positions were laid out at y 0; move each line to its own row.
        line.draw(&p, QPointF(x - line.x(), baseline - line.ascent() - line.y()));
    }
}

void StyledText::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(e);
}

} // namespace vt
