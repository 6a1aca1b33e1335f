/*
 * Builds a page of a heading, a hint and a painted box that prints the page's location. Each
 * location change goes through setLocation(), which stores the URL, derives the text lines from it
 * and hands them to the box, which resizes and repaints. The compact flag picks the heading
 * widgets and decides whether the page sets its own margins on resize.
 */
#include "features/shell/placeholder_page.h"

#include "app/shell/routes.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

namespace vt {

namespace {

constexpr int kBoxPad = 14;
// One row is 20.8 units high, so row positions are kept in qreal and rounding happens once, for
// the whole box.
constexpr qreal kLine = 13 * 1.6;

// The location in a sunken box, in monospaced text: the whole location first, then the query's
// items one per line.
class LocationBox : public QWidget
{
public:
    explicit LocationBox(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("placeholderLocation"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setLines(QStringList lines)
    {
        m_lines = std::move(lines);
        // Rounds up so the last row is not cut: two lines give 41.6, hence 42, plus 28 of padding
        // makes 70.
        setFixedHeight(int(std::ceil(m_lines.size() * kLine)) + 2 * kBoxPad);
        update();
    }
    const QStringList &lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), 10, sem.sunken, sem.line);
        const TextStyle first = kestrowTextIn(sem.text, 13, true, 500);
        const TextStyle rest = kestrowTextIn(sem.textSub, 13, true, 400);
        qreal y = kBoxPad;
        for (int i = 0; i < m_lines.size(); ++i) {
            const TextStyle &s = i == 0 ? first : rest;
            const QFont font = s.font();
            const QFontMetricsF fm(font);
            p.setFont(font);
            p.setPen(s.color);
            const QString shown = fm.elidedText(m_lines.at(i), Qt::ElideRight, width() - 2 * kBoxPad);
            // drawText() takes the baseline, so the text height is centred in the row first and
            // the ascent added after that.
            p.drawText(QPointF(kBoxPad, y + (kLine - fm.height()) / 2 + fm.ascent()), shown);
            y += kLine;
        }
    }

private:
    QStringList m_lines;
};

} // namespace

PlaceholderPage::PlaceholderPage(const QString &title, const QString &hint, const QUrl &location, bool compact,
                                 QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("placeholderPage"));
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    if (compact) {
        m_column->setContentsMargins(0, 0, 0, 0);
        auto *heading = new StyledText(title, this);
        heading->setObjectName(QStringLiteral("pageTitle"));
        heading->size(21).weight(700).wrap();
        m_column->addWidget(heading);
        m_column->addSpacing(6);
        auto *sub = new StyledText(hint, this);
        sub->setObjectName(QStringLiteral("pageSubtitle"));
        sub->size(13).role(&Sem::muted).wrap();
        m_column->addWidget(sub);
    } else {
        m_column->addWidget(new PageHeader(title, hint, nullptr, this));
    }
    m_column->addSpacing(20);
    auto *box = new LocationBox(this);
    m_box = box;
    m_column->addWidget(box);
    if (!compact)
        m_column->addStretch(1);
    // Must come after m_box is assigned, because setLocation() writes through that pointer.
    setLocation(location);
}

void PlaceholderPage::setLocation(const QUrl &location)
{
    m_location = location;
    // The static cast holds because the constructor stores nothing but a LocationBox in m_box.
    static_cast<LocationBox *>(m_box)->setLines(locationLines());
}

QStringList PlaceholderPage::locationLines() const
{
    QStringList lines{locationText(m_location)};
    // Repeated names stay separate items in their query order, and an item without a value ends in
    // " = ".
    const auto items = QUrlQuery(m_location).queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items)
        lines << name + QStringLiteral(" = ") + value;
    return lines;
}

void PlaceholderPage::resizeEvent(QResizeEvent *)
{
    // The padding follows the width of the whole window, not of this page; compact pages keep the
    // zero margins set in the constructor.
    if (!m_compact)
        m_column->setContentsMargins(pagePadding(window()->width()));
}

} // namespace vt
