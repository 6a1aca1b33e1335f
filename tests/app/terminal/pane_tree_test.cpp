/*
 * Builds small pane trees by hand and checks how a tab walks and edits them, then which server
 * grade a pane reports. Panes and splits are compared by pointer, so the tests keep the very
 * objects they put into the tree.
 */
#include "app/terminal/pane_tree.h"

#include <gtest/gtest.h>

namespace vt::pane_tree_test {
namespace {

std::shared_ptr<PaneLeaf> leaf(const char *id, std::optional<QString> host = std::nullopt)
{
    return std::make_shared<PaneLeaf>(QString::fromUtf8(id), std::move(host));
}

TEST(PaneTree, ParentReplaceAndLeavesInOrder)
{
    auto a = leaf("pane-1");
    auto b = leaf("pane-2");
    auto c = leaf("pane-3", QStringLiteral("h"));
    auto inner = std::make_shared<PaneSplit>(SplitAxis::down, b, c);
    auto root = std::make_shared<PaneSplit>(SplitAxis::right, a, inner, 0.3);
    TerminalTab tab(QStringLiteral("tab-4"), root, a);

    std::vector<std::shared_ptr<PaneLeaf>> order = tab.leaves();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], a);
    EXPECT_EQ(order[2], c);
    EXPECT_EQ(tab.parentOf(root.get()), nullptr);
    EXPECT_EQ(tab.parentOf(c.get()), inner.get());
    // A pane outside the tree gives null just as the root does, so null alone does not tell the
    // two apart.
    EXPECT_EQ(tab.parentOf(leaf("pane-9").get()), nullptr);

    // Putting a split's own child in its place collapses the split: root now holds a and c
    // directly.
    tab.replace(inner.get(), c);
    EXPECT_EQ(root->second, c);
    tab.replace(root.get(), a);
    EXPECT_EQ(tab.root, a);
    EXPECT_EQ(tab.saved(), (SavedTab{PaneLayout::leaf(std::nullopt), std::nullopt}));
}

TEST(PaneTree, GradeOfLocalKnownAndUnknownHosts)
{
    auto local = leaf("pane-1");
    local->localGrade = ServerGrade::development;
    EXPECT_EQ(local->grade(), ServerGrade::development);
    auto unknown = leaf("pane-2", QStringLiteral("gone"));
    // Without a known grade a host counts as production, not development.
    EXPECT_EQ(unknown->grade(), ServerGrade::production);
    unknown->hostGrade = ServerGrade::staging;
    EXPECT_EQ(unknown->grade(), ServerGrade::staging);
}

} // namespace
} // namespace vt::pane_tree_test
