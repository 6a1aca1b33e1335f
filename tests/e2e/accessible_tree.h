#pragma once
// The running app as assistive technology sees it: its widgets over AT-SPI (libatspi), read from
// the accessibility bus of the test's private session.

#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace vt::e2e {

// One accessible object; holds a reference.
class Node
{
public:
    Node() = default;
    explicit Node(AtspiAccessible *adopted);
    Node(const Node &other);
    Node &operator=(const Node &other);
    ~Node();

    explicit operator bool() const { return m_ptr != nullptr; }
    QString name() const;
    QString description() const;
    // The AT-SPI role name: "push button", "check box", "text", "terminal", "dialog", ...
    QString role() const;
    bool showing() const;
    bool enabled() const;
    bool focused() const;
    bool checked() const;
    // On screen, in the display's coordinates.
    QRect extents() const;
    QPoint centre() const { return extents().center(); }
    // The Text interface's whole text, when it has one.
    std::optional<QString> text() const;
    int childCount() const;
    Node child(int index) const;
    qint64 processId() const;
    // "[role] 'name'" for messages.
    QString describe() const;
    // Where the Text interface's character at `offset` stands on screen; empty when unknown.
    QRect characterExtents(int offset) const;

private:
    AtspiAccessible *m_ptr = nullptr;
};

using Match = std::function<bool(const Node &)>;
Match named(const QString &name, const QString &role = {});
Match withRole(const QString &role);

// The accessible tree of one process, walked afresh on every question (nothing cached).
class AccessibleApp
{
public:
    // Connects this process to the accessibility bus once (AT_SPI_BUS_ADDRESS must be set).
    explicit AccessibleApp(qint64 pid);

    // The app's root; empty until the app has joined the accessibility bus.
    Node root() const;
    // Every showing node that matches, in tree order (hidden subtrees are not entered).
    std::vector<Node> findAll(const Match &match) const;
    std::optional<Node> find(const Match &match) const;
    // Waits until a showing node matches; fails the test (throws) with `what` and the visible tree.
    Node waitFor(const QString &what, const Match &match, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Waits until no showing node matches.
    void waitGone(const QString &what, const Match &match, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // The showing tree, one node a line (named nodes and controls only), for failure messages.
    QString dump() const;

private:
    qint64 m_pid;
};

// Ends the test's step with this reason (a failure of the test).
[[noreturn]] void fail(const QString &what);

// Polls `check` until it holds or the time is up; the time only bounds a failure.
bool waitUntil(const std::function<bool()> &check, std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace vt::e2e
