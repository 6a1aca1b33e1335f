#pragma once

#include <QWidget>

class QScrollArea;

namespace vt {

// The content of a vertical scroll area whose height follows its width (wrapping texts): it asks
// for no minimum of its own, so the area sizes it by its height at the viewport's width instead of
// by the minimum heights its texts report at whatever width they had before the first layout.
class ScrollBody : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// A frameless, transparent scroll area that scrolls `body` vertically only.
QScrollArea *verticalScroll(ScrollBody *body, QWidget *parent);

} // namespace vt
