#include "ui/kit/scroll_body.h"

#include <QScrollArea>

namespace vt {

QScrollArea *verticalScroll(ScrollBody *body, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    // setWidget turns the content's background filling on; the content sits on its container's.
    body->setAutoFillBackground(false);
    return scroll;
}

} // namespace vt
