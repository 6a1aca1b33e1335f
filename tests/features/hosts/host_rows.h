#pragma once
// Reaching the parts of a host's row in the hosts table as the mouse does: the table paints its
// rows, so a part is a place in the view, found by the same layout that paints it.

#include "features/hosts/host_list_model.h"
#include "features/hosts/host_list_tab.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vt::test {

// Where a part of the host's row lies in the view's viewport; empty when the row is not shown.
inline QRect rowPart(HostListTab *tab, const QString &hostId, QRect HostRowLayout::*part)
{
    const std::optional<HostRowLayout> layout = tab->rowsView()->rowLayout(hostId);
    return layout ? (*layout).*part : QRect();
}

// The whole row of the host in the viewport; empty when it is not shown.
inline QRect rowRect(HostListTab *tab, const QString &hostId)
{
    const QModelIndex at = tab->rowsView()->indexOf(hostId);
    return at.isValid() ? tab->rowsView()->visualRect(at) : QRect();
}

// A press and release on the middle of the part.
inline void clickRowPart(HostListTab *tab, const QString &hostId, QRect HostRowLayout::*part)
{
    const QRect r = rowPart(tab, hostId, part);
    ASSERT_FALSE(r.isEmpty()) << hostId.toStdString();
    QTest::mouseClick(tab->rowsView()->viewport(), Qt::LeftButton, {}, r.center());
}

// What the row shows of its host.
inline const HostListEntry &rowEntry(HostListTab *tab, const QString &hostId)
{
    HostListModel *model = tab->rowsView()->filtered()->hosts();
    return model->entry(model->rowOf(hostId));
}

} // namespace vt::test
