#pragma once

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QVBoxLayout>
#include <QWidget>

namespace vt {

// A column layout on `owner` with no margins and `spacing` between its rows (none by default: the
// parts set their own spaces).
inline QVBoxLayout *tightColumn(QWidget *owner, int spacing = 0)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// A row layout on `owner` with no margins and `spacing` between its items.
inline QHBoxLayout *tightRow(QWidget *owner, int spacing = 0)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// Empties a column, rows laid inside it included: its widgets hide at once and go at the next turn
// of the event loop.
inline void clearColumn(QLayout *column)
{
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearColumn(inner);
        }
        delete item;
    }
}

} // namespace vt
