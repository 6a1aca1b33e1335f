/*
 * Reads another process's widgets over AT-SPI and lets tests search them, wait for them and print
 * them. Constructing an AccessibleApp sets up libatspi, which has to happen before a tree is read.
 * Each question then starts at the desktop, picks the child with the wanted process id and walks
 * down through showing nodes. The waits repeat that walk until it succeeds or time runs out, and
 * put a dump of the tree into the exception. Nodes own one reference each, and failed calls read
 * as empty values, because widgets can vanish between two calls.
 */
#include "e2e/accessible_tree.h"

#include <QElapsedTimer>
#include <QThread>

#include <atspi/atspi.h>

#include <stdexcept>

namespace vt::e2e {
namespace accessible_tree {

// A failed call (the object went away meanwhile) reads as empty.
struct ErrorSink {
    GError *error = nullptr;
    ~ErrorSink()
    {
        if (error)
            g_error_free(error);
    }
    // Lets &e be passed straight to a GLib-style call. GLib wants the error pointer to be null on
    // entry, so use a fresh sink for each call, as text() does with its two.
    GError **operator&() { return &error; }
};

// Takes ownership of the string and frees it after copying; null is fine and gives an empty
// QString.
QString takeString(gchar *s)
{
    const QString out = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return out;
}

bool hasState(AtspiAccessible *a, AtspiStateType state)
{
    if (!a)
        return false;
    // The set comes with a reference of its own, which is released below once the answer is read.
    AtspiStateSet *set = atspi_accessible_get_state_set(a);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

void connectOnce()
{
    // The static's initialiser runs once per process. If it throws, the static stays uninitialised
    // and the next call tries again.
    static const bool connected = [] {
        if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
            throw std::runtime_error("AT_SPI_BUS_ADDRESS is not set: no accessibility bus");
        atspi_init();
        // Every answer comes from the app itself: without a main loop this process never hears of
        // changes, so nothing it read may be kept.
        AtspiAccessible *desktop = atspi_get_desktop(0);
        atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_NONE);
        g_object_unref(desktop);
        return true;
    }();
    (void)connected;
}

void collect(const Node &node, const Match &match, std::vector<Node> &out, int depth)
{
    // The depth limit ends the recursion even if the tree reports a loop. A node that is not
    // showing hides its whole subtree, matching children included.
    if (depth > 64 || !node.showing())
        return;
    if (match(node))
        out.push_back(node);
    const int n = node.childCount();
    for (int i = 0; i < n; ++i) {
        // The count may be out of date by now; a child that has gone comes back as an empty Node
        // and is skipped.
        if (Node c = node.child(i))
            collect(c, match, out, depth + 1);
    }
}

void dumpInto(const Node &node, QString &out, int depth)
{
    if (depth > 64 || !node.showing())
        return;
    const QString role = node.role();
    // Unnamed layout containers get no line, but their children are still visited at the deeper
    // level, so the indentation can jump by more than two spaces.
    if (!node.name().isEmpty() || (role != QLatin1String("filler") && role != QLatin1String("panel"))) {
        const QRect r = node.extents();
        out += QString(depth * 2, QLatin1Char(' ')) + node.describe()
               + QStringLiteral(" %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
               + (node.focused() ? QStringLiteral(" focused") : QString())
               + (node.enabled() ? QString() : QStringLiteral(" disabled")) + QLatin1Char('\n');
    }
    const int n = node.childCount();
    for (int i = 0; i < n; ++i) {
        if (Node c = node.child(i))
            dumpInto(c, out, depth + 1);
    }
}

} // namespace accessible_tree

using namespace accessible_tree;

// Takes over the caller's reference without adding one, so the caller must not release it as well.
// Null makes an empty Node.
Node::Node(AtspiAccessible *adopted)
    : m_ptr(adopted)
{
}

Node::Node(const Node &other)
    : m_ptr(other.m_ptr ? static_cast<AtspiAccessible *>(g_object_ref(other.m_ptr)) : nullptr)
{
}

Node &Node::operator=(const Node &other)
{
    if (this != &other) {
        AtspiAccessible *old = m_ptr;
        // The new reference is taken before the old one is dropped, so an object held by both
        // sides never falls to zero references in between.
        m_ptr = other.m_ptr ? static_cast<AtspiAccessible *>(g_object_ref(other.m_ptr)) : nullptr;
        if (old)
            g_object_unref(old);
    }
    return *this;
}

Node::~Node()
{
    if (m_ptr)
        g_object_unref(m_ptr);
}

QString Node::name() const
{
    ErrorSink e;
    return m_ptr ? takeString(atspi_accessible_get_name(m_ptr, &e)) : QString();
}

QString Node::description() const
{
    ErrorSink e;
    return m_ptr ? takeString(atspi_accessible_get_description(m_ptr, &e)) : QString();
}

QString Node::role() const
{
    ErrorSink e;
    return m_ptr ? takeString(atspi_accessible_get_role_name(m_ptr, &e)) : QString();
}

bool Node::showing() const { return hasState(m_ptr, ATSPI_STATE_SHOWING); }
bool Node::enabled() const { return hasState(m_ptr, ATSPI_STATE_ENABLED); }
bool Node::focused() const { return hasState(m_ptr, ATSPI_STATE_FOCUSED); }
bool Node::checked() const { return hasState(m_ptr, ATSPI_STATE_CHECKED); }

QRect Node::extents() const
{
    if (!m_ptr)
        return {};
    AtspiComponent *component = atspi_accessible_get_component_iface(m_ptr);
    if (!component)
        return {};
    ErrorSink e;
    AtspiRect *r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &e);
    g_object_unref(component);
    if (!r)
        return {};
    // Copied out first, because the rectangle was allocated for this call and is freed next.
    const QRect out(r->x, r->y, r->width, r->height);
    g_free(r);
    return out;
}

// No value means there is no Text interface or a call failed; a widget that is merely blank gives
// an empty string instead.
std::optional<QString> Node::text() const
{
    if (!m_ptr)
        return std::nullopt;
    AtspiText *text = atspi_accessible_get_text_iface(m_ptr);
    if (!text)
        return std::nullopt;
    ErrorSink e1;
    const gint count = atspi_text_get_character_count(text, &e1);
    ErrorSink e2;
    const QString out = takeString(atspi_text_get_text(text, 0, count, &e2));
    g_object_unref(text);
    // Tested only after both calls, so the interface is released on either outcome.
    if (e1.error || e2.error)
        return std::nullopt;
    return out;
}

int Node::childCount() const
{
    ErrorSink e;
    // A negative count, which signals failure, becomes 0 and the callers' loops do not run.
    return m_ptr ? std::max(0, atspi_accessible_get_child_count(m_ptr, &e)) : 0;
}

Node Node::child(int index) const
{
    ErrorSink e;
    return Node(m_ptr ? atspi_accessible_get_child_at_index(m_ptr, index, &e) : nullptr);
}

qint64 Node::processId() const
{
    ErrorSink e;
    return m_ptr ? atspi_accessible_get_process_id(m_ptr, &e) : 0;
}

QString Node::describe() const
{
    // Both values go in with one arg() call, so a "%1" inside a widget's name is not replaced in
    // turn.
    return QStringLiteral("[%1] '%2'").arg(role(), name());
}

QRect Node::characterExtents(int offset) const
{
    if (!m_ptr)
        return {};
    AtspiText *text = atspi_accessible_get_text_iface(m_ptr);
    if (!text)
        return {};
    ErrorSink e;
    AtspiRect *r = atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, &e);
    g_object_unref(text);
    if (!r)
        return {};
    const QRect out(r->x, r->y, r->width, r->height);
    g_free(r);
    return out;
}

Match named(const QString &name, const QString &role)
{
    // The strings are captured by value, since the matcher outlives this call. An empty role
    // accepts every role.
    return [name, role](const Node &n) { return n.name() == name && (role.isEmpty() || n.role() == role); };
}

Match withRole(const QString &role)
{
    return [role](const Node &n) { return n.role() == role; };
}

AccessibleApp::AccessibleApp(qint64 pid)
    : m_pid(pid)
{
    connectOnce();
}

Node AccessibleApp::root() const
{
    // Asked anew each time, so an app that joins the bus later is found by a later call.
    Node desktop(atspi_get_desktop(0));
    const int n = desktop.childCount();
    for (int i = 0; i < n; ++i) {
        Node app = desktop.child(i);
        if (app && app.processId() == m_pid)
            return app;
    }
    return {};
}

std::vector<Node> AccessibleApp::findAll(const Match &match) const
{
    std::vector<Node> out;
    if (Node r = root())
        collect(r, match, out, 0);
    return out;
}

std::optional<Node> AccessibleApp::find(const Match &match) const
{
    // Matches are collected parent before child, so the front one is the first in tree order. The
    // whole tree is walked even though one node is returned.
    std::vector<Node> all = findAll(match);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

Node AccessibleApp::waitFor(const QString &what, const Match &match, std::chrono::milliseconds timeout) const
{
    std::optional<Node> found;
    // The check stores its result, so the node returned is the very one that ended the wait and no
    // second search can miss it.
    if (!waitUntil([&] { return bool(found = find(match)); }, timeout)) {
        throw std::runtime_error(QStringLiteral("never appeared: %1\nwhat shows:\n%2").arg(what, dump()).toStdString());
    }
    return *found;
}

void AccessibleApp::waitGone(const QString &what, const Match &match, std::chrono::milliseconds timeout) const
{
    // An app that is no longer on the bus has no matches either, so its exit also ends this wait.
    if (!waitUntil([&] { return !find(match); }, timeout))
        throw std::runtime_error(QStringLiteral("never went away: %1\nwhat shows:\n%2").arg(what, dump()).toStdString());
}

QString AccessibleApp::dump() const
{
    QString out;
    if (Node r = root())
        dumpInto(r, out, 0);
    else
        out = QStringLiteral("(the app is not on the accessibility bus)");
    return out;
}

void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

bool waitUntil(const std::function<bool()> &check, std::chrono::milliseconds timeout)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // The check comes before the clock, so it runs at least once even with a zero timeout.
        // With 120 ms and an instant check, it runs at about 0, 50, 100 and 150 ms before giving
        // up. A slow check is not interrupted and can overrun the limit.
        if (check())
            return true;
        if (waited.elapsed() > timeout.count())
            return false;
        QThread::msleep(50);
    }
}

} // namespace vt::e2e
