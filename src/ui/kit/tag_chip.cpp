/*
 * Draws a tag as a pill, either as a widget with optional callbacks or through free functions for
 * views that paint their own rows. Both take the text style from chipStyle, so they look alike.
 * The close icon is a child button laid over the chip's right end, and the chip's width and text
 * limit leave room for it.
 */
#include "ui/kit/tag_chip.h"

#include "ui/kit/kestrow_parts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

namespace {

// From the end of the text to the chip's right edge when the close icon shows: gap 3, icon 12,
// space 4. The whole strip is the icon's target.
constexpr int chipCloseStrip = 3 + 12 + 4;

TextStyle chipStyle(const QColor &color)
{
    TextStyle s = kestrowTextIn(color, 12);
    s.height = 1.2;
    return s;
}

class ChipClose : public TapTarget
{
public:
    explicit ChipClose(QWidget *parent)
        : TapTarget(parent)
    {
        // Overrides TapTarget's StrongFocus, so Tab does not stop at the icon and a click on it
        // leaves the focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        const QRectF icon(3, (height() - 12) / 2.0, 12, 12);
        paintKitIcon(p, KitIcon::close, icon, isHovered() || isDown() ? sem.text : sem.muted);
    }
};

} // namespace

qreal tagChipWidth(const QString &tag)
{
    // The 16 is a space of 8 on each side of the text.
    return 16 + QFontMetricsF(chipStyle(Qt::black).font()).horizontalAdvance(QLatin1Char('#') + tag);
}

void paintTagChip(QPainter &p, const QRectF &box, const QString &tag, bool active, const Sem &sem)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, box, 11, active ? sem.accentBg : sem.fill, QColor());
    drawTextLine(p, chipStyle(active ? sem.accent : sem.textSub), box.left() + 8, box.center().y(),
                 QLatin1Char('#') + tag, box.width() - 16);
    p.restore();
}

TagChip::TagChip(const QString &tag, Options options, QWidget *parent)
    : TapTarget(parent)
    , m_tag(tag)
    , m_options(std::move(options))
{
    setFixedHeight(chipHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(shownText());
    if (m_options.onRemove) {
        m_remove = new ChipClose(this);
        m_remove->setObjectName(QStringLiteral("tagChipRemove"));
        // As a child widget the icon takes its own clicks, so they do not also run onTap.
        connect(m_remove, &QAbstractButton::clicked, this, [this] { m_options.onRemove(); });
    }
    if (m_options.onTap)
        connect(this, &QAbstractButton::clicked, this, [this] { m_options.onTap(); });
    else
        setInert(true);
}

QSize TagChip::sizeHint() const
{
    const qreal text = QFontMetricsF(chipStyle(Qt::black).font()).horizontalAdvance(shownText());
    // For a text 30 wide this gives 46 without the icon and 57 with it (8 + 30 + 19).
    return {int(std::ceil(8 + text + (m_remove ? chipCloseStrip : 8))), chipHeight};
}

void TagChip::resizeEvent(QResizeEvent *e)
{
    if (m_remove)
        m_remove->setGeometry(width() - chipCloseStrip, 0, chipCloseStrip, height());
    TapTarget::resizeEvent(e);
}

void TagChip::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // With neither callback the chip draws no hover or focus state, so the shared painter does.
    if (!m_remove && !m_options.onTap) {
        paintTagChip(p, box, m_tag, m_options.active, sem);
        return;
    }
    paintRoundedBox(p, box, 11, m_options.active ? sem.accentBg : sem.fill, QColor());
    paintStateLayer(p, box, 11, sem);
    const qreal right = m_remove ? chipCloseStrip : 8;
    drawTextLine(p, chipStyle(m_options.active ? sem.accent : sem.textSub), 8, box.center().y(), shownText(),
                 box.width() - 8 - right);
}

} // namespace vt
