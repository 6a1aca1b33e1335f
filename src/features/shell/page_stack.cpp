/*
 * Holds one page at a time: show() reuses the current page when the key matches and otherwise
 * builds a replacement.
 */
#include "features/shell/page_stack.h"

namespace vt {

PageStack::PageStack(QWidget *parent)
    : QStackedWidget(parent)
{
}

QWidget *PageStack::show(const QString &key, const QUrl &location, const Builder &build)
{
    if (QWidget *current = currentWidget(); current && key == m_key) {
        if (auto *routed = dynamic_cast<RoutedPage *>(current))
            routed->setLocation(location);
        return current;
    }
    QWidget *page = build();
    ++m_built;
    QWidget *old = currentWidget();
    addWidget(page);
    setCurrentWidget(page);
    m_key = key;
    // The new page is already current here, and deleteLater() postpones the old page's destruction
    // until control returns to the event loop.
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
    return page;
}

void PageStack::clear()
{
    while (QWidget *w = currentWidget()) {
        removeWidget(w);
        w->deleteLater();
    }
    m_key.clear();
}

} // namespace vt
