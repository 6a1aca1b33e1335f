// The host table's model following the book: which changes stay in place (rows removed, inserted,
// changed where they are) and which reset, checked by Qt's own model tester for consistency.
#include "features/hosts/host_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vt::host_list_model_test {
namespace {

// "id" or "id=name" (the name decides the book's order, so a new name in place is a rename).
QList<HostListEntry> entries(const QStringList &shapes)
{
    // Splits each shape at the first '='. "c=c2" gives id "c" and name "c2", while a plain "a"
    // gives "a" for both, because section 0 of a string without the separator is the whole string.
    QList<Host> hosts;
    for (const QString &shape : shapes) {
        Host h;
        h.id = shape.section(QLatin1Char('='), 0, 0);
        h.name = shape.contains(QLatin1Char('=')) ? shape.section(QLatin1Char('='), 1) : h.id;
        h.address = QStringLiteral("10.0.0.1");
        hosts << h;
    }
    // Besides the hosts, everything handed over is empty and the address is the same for all, so
    // two entries of one id can differ only in their name.
    return hostListEntries(hosts, {}, [](const std::optional<QString> &) { return QString(); }, {}, {});
}

QStringList ids(const HostListModel &model)
{
    // Reads the ids through the role, as a view would, so the result shows what the model
    // publishes in row order.
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.index(i).data(HostListModel::hostIdRole).toString();
    return out;
}

TEST(HostListModel, FollowsTheBookInPlaceAndResetsOnlyOnANewOrder)
{
    const struct {
        const char *what;
        QStringList before, after;
        // These count signals, not rows: one signal covers a whole run of neighbours. From a..e to
        // a, d the rows b and c go in one removal and e in a second, so removed is 2.
        int removed, inserted, changed, resets;
    } cases[] = {
        {"one gone, one new, one changed", {"a", "b", "c", "d"}, {"a", "c=c2", "d", "e"}, 1, 1, 1, 0},
        {"new ones between and at both ends", {"b", "d"}, {"a", "b", "c", "d", "e"}, 0, 3, 0, 0},
        {"runs of gone rows", {"a", "b", "c", "d", "e"}, {"a", "d"}, 2, 0, 0, 0},
        {"a first fill", {}, {"a", "b"}, 0, 0, 0, 1},
        {"to nothing", {"a", "b"}, {}, 1, 0, 0, 0},
        {"the same", {"a", "b"}, {"a", "b"}, 0, 0, 0, 0},
        {"a rename moves a row", {"a", "b", "c"}, {"b", "c", "a"}, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        HostListModel model;
        HostFilterModel filtered;
        filtered.setSourceModel(&model);
        // The tester sits on the filter model, so the source's changes are checked after the proxy
        // has passed them on. It is attached before the first fill so that it sees that change
        // too.
        QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setEntries(entries(c.before));
        // The spies are made after the first fill, so its reset is not counted and only the step
        // from before to after is.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setEntries(entries(c.after));
        QStringList wanted;
        for (const QString &shape : c.after)
            wanted << shape.section(QLatin1Char('='), 0, 0);
        EXPECT_EQ(ids(model), wanted) << c.what;
        EXPECT_EQ(filtered.rowCount(), wanted.size()) << c.what;
        EXPECT_EQ(removed.count(), c.removed) << c.what;
        EXPECT_EQ(inserted.count(), c.inserted) << c.what;
        EXPECT_EQ(changed.count(), c.changed) << c.what;
        EXPECT_EQ(resets.count(), c.resets) << c.what;
        for (int i = 0; i < model.rowCount(); ++i)
            EXPECT_EQ(model.rowOf(wanted[i]), i) << c.what;
    }
}

TEST(HostListModel, MarksFollowTheHostsNotTheRows)
{
    HostListModel model;
    model.setEntries(entries({"a", "b", "c"}));
    model.setMarks(QStringLiteral("c"), {QStringLiteral("b")});
    // The new host sorts to the front and pushes the others down one: b goes from row 1 to 2 and c
    // from 2 to 3.
    model.setEntries(entries({"0=0-first", "a", "b", "c"}));
    EXPECT_TRUE(model.isChecked(2));
    EXPECT_TRUE(model.isCurrent(3));
    EXPECT_EQ(model.index(2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(3).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // A mark moved by id repaints the rows it left and reached, no others.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The current mark goes from c (row 3) to a (row 1). b stays checked, so row 2 must stay
    // silent.
    model.setMarks(QStringLiteral("a"), {QStringLiteral("b")});
    ASSERT_EQ(changed.count(), 2);
    // A set, because the order of the two signals is not part of the rule. With exactly two
    // signals, both rows must turn up.
    QSet<int> rows;
    for (const QList<QVariant> &signal : changed)
        rows << signal[0].toModelIndex().row();
    EXPECT_EQ(rows, (QSet<int>{1, 3}));
}

} // namespace
} // namespace vt::host_list_model_test
