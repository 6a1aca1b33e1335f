#pragma once

#include <QLayoutItem>
#include <QVBoxLayout>
#include <QWidget>

namespace vt {

// A column layout on `owner` with no margins and no spacing: the parts set their own spaces.
inline QVBoxLayout *tightColumn(QWidget *owner)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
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
