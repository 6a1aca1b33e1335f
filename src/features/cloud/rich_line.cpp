/*
 * Draws one wrapping paragraph whose bold parts are marked in the source string. pieces() is the
 * sole parser: layout, shown text and weight lookup each go through it, so their character
 * positions agree. Measuring and painting share layoutAt(), which keeps the height given to the
 * parent layout in step with the lines drawn. No layout is cached; a setter only has to trigger a
 * new measurement or a repaint.
 */
#include "features/cloud/rich_line.h"

#include "ui/theme/term_theme.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vt {

namespace {

const QString kMarker = QStringLiteral("**");

} // namespace

RichLine::RichLine(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    // Height follows from width, and Fixed keeps a parent layout from stretching the paragraph
    // past its hinted height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// "a **b** c" gives "a " plain, "b" bold and " c" plain. "**x" gives an empty plain piece first,
// so the alternation holds from the start. The last piece is added even when empty, so the list
// has at least one entry.
QList<RichLine::Piece> RichLine::pieces(const QString &text)
{
    QList<Piece> out;
    qsizetype from = 0;
    bool bold = false;
    for (;;) {
        const qsizetype at = text.indexOf(kMarker, from);
        if (at < 0) {
            out << Piece{text.mid(from), bold};
            return out;
        }
        out << Piece{text.mid(from, at - from), bold};
        bold = !bold;
        from = at + kMarker.size();
    }
}

void RichLine::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    restyle();
}

QString RichLine::shownText() const
{
    QString out;
    for (const Piece &p : pieces(m_text))
        out += p.text;
    return out;
}

RichLine &RichLine::size(qreal px)
{
    m_size = px;
    restyle();
    return *this;
}

RichLine &RichLine::weight(int cssWeight)
{
    m_weight = cssWeight;
    restyle();
    return *this;
}

// Colour, like alignment, changes no line breaks, so a repaint is enough and the geometry stays.
RichLine &RichLine::role(SemRole role)
{
    m_role = role;
    update();
    return *this;
}

RichLine &RichLine::lineHeight(qreal multiple)
{
    m_lineHeight = multiple;
    restyle();
    return *this;
}

RichLine &RichLine::align(Qt::Alignment alignment)
{
    m_align = alignment;
    update();
    return *this;
}

// For "a **b**", index 2 falls in the bold piece and gives 700; index 3 is past the end and gives
// the plain weight.
int RichLine::weightAt(int index) const
{
    int start = 0;
    for (const Piece &p : pieces(m_text)) {
        if (index < start + p.text.size())
            return p.bold ? 700 : m_weight;
        start += int(p.text.size());
    }
    return m_weight;
}

// Rounded up to whole pixels: 13 at 1.45 is 18.85, so each line takes 19 and three lines take 57.
qreal RichLine::lineStep() const
{
    return std::ceil(m_size * m_lineHeight);
}

int RichLine::layoutAt(qreal width, QTextLayout &layout, const QColor &color) const
{
    const TextStyle plain = kestrowTextIn(color, m_size, false, m_weight);
    const TextStyle bold = kestrowTextIn(color, m_size, false, 700);
    QList<QTextLayout::FormatRange> formats;
    QString shown;
    for (const Piece &p : pieces(m_text)) {
        if (p.bold && !p.text.isEmpty()) {
            QTextCharFormat f;
            f.setFont(bold.font());
            formats << QTextLayout::FormatRange{int(shown.size()), int(p.text.size()), f};
        }
        shown += p.text;
    }
    // QTextLayout breaks at a line separator, not at "\n". The swap is one character for one, so
    // the bold ranges collected above still fit.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(plain.font());
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    option.setAlignment(m_align);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    const qreal step = lineStep();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        // Centre the font's line in the taller line box.
        line.setPosition(QPointF(0, lines * step + (step - line.height()) / 2));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

int RichLine::heightForWidth(int width) const
{
    QTextLayout layout;
    const int lines = std::max(1, layoutAt(width, layout, Qt::black));
    return int(std::ceil(lines * lineStep()));
}

QSize RichLine::sizeHint() const
{
    QTextLayout layout;
    layoutAt(1e6, layout, Qt::black);
    const qreal natural = layout.lineCount() ? layout.lineAt(0).naturalTextWidth() : 0;
    const int w = int(std::ceil(natural)) + 1;
    return {w, heightForWidth(w)};
}

QSize RichLine::minimumSizeHint() const
{
    // Layouts cap a fixed-height widget at its hints: the lines it needs at its width come first.
    return {40, heightForWidth(std::max(40, width()))};
}

void RichLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Sem &sem = Tokens::c(this);
    QTextLayout layout;
    layoutAt(width(), layout, sem.*m_role);
    painter.setPen(sem.*m_role);
    layout.draw(&painter, QPointF(0, 0));
}

void RichLine::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(e);
}

// updateGeometry() makes the parent layout ask for the height again; update() alone would repaint
// within the old one.
void RichLine::restyle()
{
    updateGeometry();
    update();
}

} // namespace vt
