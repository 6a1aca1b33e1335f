#pragma once
// The live shape of the terminal workspace: tabs, each a binary tree of panes. Owned and changed
// by the workspace on the UI thread; views read it and follow the workspace's notifications.

#include "domain/models/instant.h"
#include "domain/models/saved_tab.h"
#include "domain/models/server_grade.h"
#include "domain/ports/clock.h"
#include "domain/terminal/program_notice.h"
#include "domain/terminal/program_progress.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vt {

class TerminalSession;
class PaneLeaf;

// Where a pane lies from another: the neighbour `TerminalWorkspace::focusDirection` moves to.
enum class PaneDirection { left, right, up, down };
class PaneSplit;

class PaneNode : public std::enable_shared_from_this<PaneNode>
{
public:
    virtual ~PaneNode() = default;
    // The leaf itself, or the leaves of `first` then `second`, depth first.
    virtual std::vector<std::shared_ptr<PaneLeaf>> leaves() = 0;
    std::shared_ptr<PaneLeaf> firstLeaf() { return leaves().front(); }

    PaneSplit *asSplit();
    PaneLeaf *asLeaf();
};

class PaneSplit final : public PaneNode
{
public:
    PaneSplit(SplitAxis axis, std::shared_ptr<PaneNode> first, std::shared_ptr<PaneNode> second, double ratio = 0.5)
        : axis(axis)
        , first(std::move(first))
        , second(std::move(second))
        , ratio(ratio)
    {
    }
    std::vector<std::shared_ptr<PaneLeaf>> leaves() override;

    SplitAxis axis;
    std::shared_ptr<PaneNode> first;
    std::shared_ptr<PaneNode> second;
    // `first`'s share of the width (right) or height (down).
    double ratio;
};

class PaneLeaf final : public PaneNode
{
public:
    PaneLeaf(QString sessionId, std::optional<QString> hostId)
        : sessionId(std::move(sessionId))
        , hostId(std::move(hostId))
    {
    }
    std::vector<std::shared_ptr<PaneLeaf>> leaves() override;

    // The host's grade; a local pane has this machine's, an unknown host counts as production.
    ServerGrade grade() const;
    bool isLocal() const { return !hostId.has_value(); }

    // "pane-<n>": the session id agents see.
    QString sessionId;
    // None: a local shell of this machine.
    std::optional<QString> hostId;
    std::optional<QString> hostName;
    std::optional<ServerGrade> hostGrade;
    // The loaded host book no longer holds the host (deleted); `hostName` keeps what it was.
    bool hostGone = false;
    // The last login failed on its credentials: the next one asks again.
    bool authFailed = false;
    std::shared_ptr<TerminalSession> session;
    std::optional<QString> openedByAi;
    // While set, a person's typing and pasting do not reach the terminal.
    std::optional<QString> inputHolder;
    bool viaAiAccount = false;
    // The agent whose input a person took over, to give it back.
    std::optional<QString> heldBack;
    // Agents to which the person has shown this pane.
    QSet<QString> visibleTo;
    std::optional<Instant> aiTypedAt;
    std::optional<Instant> humanTriedAt;
    // Programs' notices are passed on at most one every `TerminalWorkspace::noticeSpacing`: the
    // last passed on, and the newest of those that came since, waiting for its turn.
    std::optional<Instant> noticedAt;
    std::optional<ProgramNotice> waitingNotice;
    std::unique_ptr<ClockTimer> noticeTurn;
    // What its program last reported of its progress, and when: none once the shell ended, once
    // another session took the pane, and once no report came for
    // `TerminalWorkspace::progressStaleAfter`, which `progressCheck` waits for.
    ProgramProgress progress;
    std::optional<Instant> progressAt;
    std::unique_ptr<ClockTimer> progressCheck;
    ServerGrade localGrade = ServerGrade::staging;
};

class TerminalTab
{
public:
    TerminalTab(QString id, std::shared_ptr<PaneNode> root, std::shared_ptr<PaneLeaf> active)
        : id(std::move(id))
        , root(std::move(root))
        , active(std::move(active))
    {
    }

    // The split whose direct child `node` is; none for the root or a node outside the tree.
    PaneSplit *parentOf(const PaneNode *node) const;
    // Puts `other` in `node`'s place (as the root, or as the same child of `node`'s parent).
    void replace(const PaneNode *node, std::shared_ptr<PaneNode> other);
    void clearNews() { hasNews = hasBell = hasEnded = false; }
    std::vector<std::shared_ptr<PaneLeaf>> leaves() const { return root->leaves(); }
    bool contains(const PaneNode *node) const;
    // The progress the tab shows: the active pane's, else the first pane's in tree order that has one.
    ProgramProgress progress() const;

    // The tree without sessions, for the saved layout.
    SavedTab saved() const;

    // "tab-<n>".
    QString id;
    std::shared_ptr<PaneNode> root;
    // The person's name; none lets views derive one.
    std::optional<QString> name;
    bool hasNews = false;
    bool hasBell = false;
    bool hasEnded = false;
    // The focused pane; always a leaf of `root`.
    std::shared_ptr<PaneLeaf> active;
};

} // namespace vt
