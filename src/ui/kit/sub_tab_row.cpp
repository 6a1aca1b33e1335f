/*
 * Builds one tab per entry, each with its own copy of the callback and its index; a tap only
 * reports, and setSelected does the marking.
 */
#include "ui/kit/sub_tab_row.h"

#include "ui/kit/term_sub_tab.h"

#include <QHBoxLayout>

namespace vt {

SubTabRow::SubTabRow(const QList<Entry> &entries, std::function<void(int index)> onSelect, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (int i = 0; i < entries.size(); ++i) {
        auto *sub = new TermSubTab(
            entries[i].label, false, [onSelect, i] { onSelect(i); }, std::nullopt, this);
        sub->setObjectName(entries[i].objectName);
        row->addWidget(sub);
        m_tabs << sub;
    }
    row->addStretch(1);
}

void SubTabRow::setSelected(int index)
{
    // An index that no tab has, such as -1, leaves every tab unselected.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setSelected(i == index);
}

} // namespace vt
