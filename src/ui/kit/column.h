#pragma once

#include <QVBoxLayout>

namespace vt {

// A column layout on `owner` with no margins and no spacing: the parts set their own spaces.
inline QVBoxLayout *tightColumn(QWidget *owner)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace vt
