/*
 * Walks and edits the binary tree of panes behind a tab. Nodes are told apart by address, and a
 * split always has two children, so the recursion ends at leaves without null checks. `parentOf`
 * is the base for `replace` and `contains`; `leaves` fixes the order in which `progress` searches.
 */
#include "app/terminal/pane_tree.h"

namespace vt {

PaneSplit *PaneNode::asSplit()
{
    return dynamic_cast<PaneSplit *>(this);
}

PaneLeaf *PaneNode::asLeaf()
{
    return dynamic_cast<PaneLeaf *>(this);
}

std::vector<std::shared_ptr<PaneLeaf>> PaneSplit::leaves()
{
    std::vector<std::shared_ptr<PaneLeaf>> out = first->leaves();
    std::vector<std::shared_ptr<PaneLeaf>> more = second->leaves();
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

std::vector<std::shared_ptr<PaneLeaf>> PaneLeaf::leaves()
{
    // `shared_from_this` needs a leaf already owned by a `shared_ptr`; on any other it throws.
    return {std::static_pointer_cast<PaneLeaf>(shared_from_this())};
}

ServerGrade PaneLeaf::grade() const
{
    if (!hostId)
        return localGrade;
    // A remote pane whose grade is not known gets the strictest treatment rather than the local
    // grade.
    return hostGrade.value_or(ServerGrade::production);
}

namespace {

PaneSplit *findParent(PaneNode *at, const PaneNode *node)
{
    PaneSplit *split = at->asSplit();
    if (!split)
        return nullptr;
    // Tests direct children before going down, so the result is the immediate parent and not a
    // higher ancestor.
    if (split->first.get() == node || split->second.get() == node)
        return split;
    if (PaneSplit *found = findParent(split->first.get(), node))
        return found;
    return findParent(split->second.get(), node);
}

PaneLayout layoutOf(PaneNode *node)
{
    if (PaneSplit *split = node->asSplit())
        return PaneLayout::split(split->axis, split->ratio, layoutOf(split->first.get()),
                                 layoutOf(split->second.get()));
    // A node that is no split must be a leaf, so the cast is not checked; a third node type would
    // break this.
    return PaneLayout::leaf(node->asLeaf()->hostId);
}

} // namespace

PaneSplit *TerminalTab::parentOf(const PaneNode *node) const
{
    if (node == root.get())
        return nullptr;
    return findParent(root.get(), node);
}

void TerminalTab::replace(const PaneNode *node, std::shared_ptr<PaneNode> other)
{
    // The root has no parent to rewrite. `other` is held by value, so a child lifted out of the
    // old root survives when that root is released. `active` is not touched: the caller must move
    // it if its leaf leaves the tree.
    if (node == root.get()) {
        root = std::move(other);
        return;
    }
    PaneSplit *parent = parentOf(node);
    if (!parent)
        return;
    if (parent->first.get() == node)
        parent->first = std::move(other);
    else
        parent->second = std::move(other);
}

bool TerminalTab::contains(const PaneNode *node) const
{
    return node == root.get() || parentOf(node) != nullptr;
}

ProgramProgress TerminalTab::progress() const
{
    // With several panes reporting, the focused one wins; the others count only while it shows
    // nothing.
    if (active && active->progress.isShown())
        return active->progress;
    for (const std::shared_ptr<PaneLeaf> &leaf : leaves()) {
        if (leaf->progress.isShown())
            return leaf->progress;
    }
    return {};
}

SavedTab TerminalTab::saved() const
{
    return SavedTab{layoutOf(root.get()), name};
}

} // namespace vt
