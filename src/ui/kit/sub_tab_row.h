#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace vt {

class TermSubTab;

// A page's row of sub-tabs for its header: the tabs in order 4 apart, then free space. A tap calls
// `onSelect` with the tab's index, also on the selected tab; the page keeps the current tab and
// marks it with `setSelected`. UI thread.
class SubTabRow : public QWidget
{
    Q_OBJECT
public:
    struct Entry {
        QString label;
        QString objectName;
    };

    SubTabRow(const QList<Entry> &entries, std::function<void(int index)> onSelect, QWidget *parent = nullptr);

    void setSelected(int index);
    const QList<TermSubTab *> &tabs() const { return m_tabs; }

private:
    QList<TermSubTab *> m_tabs;
};

} // namespace vt
