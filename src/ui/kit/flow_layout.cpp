/*
 * Wraps items into lines with one routine, arrange, that both measures and places. heightForWidth
 * runs it without applying and setGeometry runs it with applying, so the height promised for a
 * width is the height used. Items that report themselves empty, such as hidden widgets, take no
 * space in any of the calculations.
 */
#include "ui/kit/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace vt {

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_h(hSpacing)
    , m_v(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items. takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize FlowLayout::sizeHint() const
{
    int w = 0;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            w += item->sizeHint().width() + m_h;
    // The preferred width is everything on one line. With items 40 and 60 wide and a gap of 6, w
    // is 112 and the hint drops the trailing gap to give 106.
    return {std::max(0, w - m_h), heightForWidth(std::max(1, w))};
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    // Wide enough for the widest single item, since each can have a line to itself.
    return size;
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    // Lines first, so items can be centred in their line's height.
    struct Line {
        QList<QLayoutItem *> items;
        int height = 0;
    };
    QList<Line> lines(1);
    int x = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // An item wider than the area is narrowed to it; the floor of 1 keeps the width positive
        // when the area is empty.
        const int w = std::min(hint.width(), std::max(1, area.width()));
        // At x = 0 an item stays put however wide, so no blank line is made. With an area of 100,
        // gap 6 and three items of 40, x reaches 92 and 92 + 40 wraps the third.
        if (x > 0 && x + w > area.width()) {
            lines.append(Line{});
            x = 0;
        }
        lines.last().items.append(item);
        lines.last().height = std::max(lines.last().height, hint.height());
        x += w + m_h;
    }
    int y = area.top();
    for (const Line &line : lines) {
        // The list starts with one line, which stays empty when there is nothing to show.
        if (line.items.isEmpty())
            continue;
        int lx = area.left();
        for (QLayoutItem *item : line.items) {
            const QSize hint = item->sizeHint();
            const int w = std::min(hint.width(), std::max(1, area.width()));
            // Items added with Qt::AlignTop (cards of uneven height) sit at the line's top.
            const int dy = item->alignment() & Qt::AlignTop ? 0 : (line.height - hint.height()) / 2;
            if (apply)
                item->setGeometry(QRect(lx, y + dy, w, hint.height()));
            lx += w + m_h;
        }
        y += line.height + m_v;
    }
    const int used = y - area.top();
    // Each line added a gap below itself, so the last is taken off: lines of 20 and 30 with gap 6
    // use 62 and return 56.
    return std::max(0, used > 0 ? used - m_v : 0) + m.top() + m.bottom();
}

} // namespace vt
