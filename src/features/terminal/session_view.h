#pragma once

#include "app/terminal/input_owner.h"
#include "app/terminal/pane_tree.h"
#include "domain/models/host.h"
#include "domain/ports/file_drops.h"
#include "domain/ports/ssh_connector.h"
#include "domain/ports/ssh_openings.h"
#include "domain/terminal/terminal_text.h"
#include "ui/theme/terminal_look.h"

#include <QKeyCombination>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace vt {

class AppLocalizations;
class AppSettings;
class BellFlash;
class ConnectLog;
class HostBook;
class SshOpenings;
class AiStop;
class PaneInputBanner;
class WorkBoard;
class LinkOpener;
class StyledText;
class TermButton;
class TerminalSession;
class TerminalView;
class TerminalWorkspace;

// One key combination of the terminal's shortcuts and what it does. A binding matches a press (and
// its repeats) only with exactly its modifiers held.
struct TerminalBinding {
    QKeyCombination keys;
    std::function<void()> action;
};

// Lets the person pick one of an instance's security groups (id to name); none when dismissed.
using SecurityGroupPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString instanceName,
                                                                              QMap<QString, QString> groups)>;

// What a session view borrows from the app; every service but the workspace may be missing.
struct SessionViewServices {
    TerminalWorkspace &workspace;
    const AppSettings *settings = nullptr;
    FileDrops *drops = nullptr;
    LinkOpener *links = nullptr;
    // The EC2 hosts' open-and-retry needs both.
    HostBook *hosts = nullptr;
    SshOpenings *openings = nullptr;
    SecurityGroupPicker pickGroup;
    // The agents named in the pane's menu and banner, and what decides a give-back.
    AiDirectory ais;
    const AiStop *stop = nullptr;
    const WorkBoard *board = nullptr;
    // Closes the page's find bar when it is open (a clear screen drops its marks).
    std::function<void()> closeFind;
    // Makes the terminal font larger (steps above 0) or smaller by whole points.
    std::function<void(int steps)> zoom;
};

// What the ending banner reads of an ended session.
struct SessionEnding {
    std::optional<SshFailure> failure;
    bool hostKeyChanged = false;
    bool dropped = false;
    std::optional<int> exitCode;
    // Set for an EC2 host whose SSH port could not be reached: its port.
    std::optional<int> ec2Port;
    // What the last opening attempt left to say.
    std::optional<QString> openMessage;
    // There was no saved host to reach any more (deleted).
    bool hostGone = false;
};
QString endingText(const SessionEnding &ending, const AppLocalizations &l10n);

// The view of one pane's terminal session: the terminal view of its emulator with the layers the
// app puts over it (the hovered link's underline, the bell flash, the frame of a file drag, the
// connecting screen with its live log and "취소", the log frozen where a failed attempt stopped,
// and the banner of an ended session with "다시 연결"; for an EC2 host whose SSH port could not be
// reached, also opening the port for this machine and connecting again).
// banner of an ended session), and above it the strip that tells who holds the pane's keyboard.
// A right-button press opens the pane's menu.
//
// Keys pass the shortcut bindings first, then the agent's hold on the pane's input (every key that
// would reach the terminal is swallowed and the person's attempt stamped; ⌘ combinations pass),
// then Option as Meta, then the emulator. Files dropped on the pane are typed as shell-quoted paths
// through the paste road; a link under the pointer is underlined while ⌘ or Ctrl is held (a watcher
// of the whole app's keys, which never consumes) and opened by a ⌘- or Ctrl-click; Ctrl only where
// the program does not take the pointer, whose Ctrl-clicks are its own. What a program puts on the
// clipboard or the PRIMARY selection (OSC 52) goes there, except while an agent holds the input.
//
// Built by the terminal page for the pane it shows; follows the pane's session as it is replaced.
// Borrows the workspace and the services, which outlive it. UI thread.
class SessionView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal clickSlop = 4;

    SessionView(std::shared_ptr<PaneLeaf> pane, const TerminalLook &look, std::vector<TerminalBinding> bindings,
                SessionViewServices services, QWidget *parent = nullptr);
    ~SessionView() override;

    const std::shared_ptr<PaneLeaf> &pane() const { return m_pane; }
    TerminalSession *session() const { return m_session.get(); }
    TerminalView *terminalView() const { return m_view; }
    BellFlash *bellFlash() const { return m_bell; }
    PaneInputBanner *inputBanner() const { return m_inputBanner; }
    const SessionViewServices &services() const { return m_services; }
    void setLook(const TerminalLook &look);
    void setBindings(std::vector<TerminalBinding> bindings) { m_bindings = std::move(bindings); }

    // Takes the pane's current session when it changed (a reconnect) and refreshes the layers.
    void refresh();

    // The layers, for those who look at them.
    QWidget *connectingLayer() const { return m_connecting; }
    QWidget *frozenLayer() const { return m_frozen; }
    QWidget *endedBanner() const { return m_banner; }
    QString endedText() const;
    bool isOpening() const { return m_opening; }
    // Opens the EC2 host's SSH port for this machine and reconnects when that worked.
    void openAndRetry();

    // The link under the pointer while ⌘ or Ctrl is held; a marked link whose text is not its URI
    // shows the URI as the terminal view's tooltip meanwhile.
    const std::optional<TerminalLink> &hoveredLink() const { return m_hovered; }
    bool isDragOver() const { return m_dragOver; }
    // The hover update: the pointer in window coordinates, or none when it left.
    void updateHover(std::optional<QPointF> windowPoint);

    // The key handler installed in the terminal view; true consumes the press.
    bool handleKey(QKeyEvent *e);
    // The clipboard's text into this pane through the paste road.
    void pasteClipboard();
    void paste(const QString &text);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Shows the overlay while it has a link underline or the drop frame to draw.
    void showOverlay();
    class Overlay;
    class LinkKeyWatcher;

    bool optionAsMeta(QKeyEvent *e);
    void dragEvent(const FileDragEventPtr &event);
    bool insideWindowPoint(QPointF windowPoint) const;
    void linkKeysChanged(Qt::KeyboardModifiers held);
    bool clickOpensLinks(Qt::KeyboardModifiers modifiers) const;
    // The link on a cell that a click may open (see `mayOpenMarkedLink`).
    std::optional<TerminalLink> linkUnder(int row, int column) const;
    void layoutLayers();
    std::optional<Host> ec2Host() const;
    void opened(const Host &host, const SshOpenResult &result, bool picked);
    void openFinished(const SshOpenResult &result);
    // Takes the clipboard writes of the current session's programs.
    void followClipboardWrites();

    std::shared_ptr<PaneLeaf> m_pane;
    std::shared_ptr<TerminalSession> m_session;
    TerminalLook m_look;
    std::vector<TerminalBinding> m_bindings;
    SessionViewServices m_services;

    TerminalView *m_view = nullptr;
    Overlay *m_overlay = nullptr;
    BellFlash *m_bell = nullptr;
    class Cover;
    QWidget *m_connecting = nullptr;
    StyledText *m_connectingTitle = nullptr;
    ConnectLog *m_connectingLog = nullptr;
    TermButton *m_cancel = nullptr;
    QWidget *m_frozen = nullptr;
    ConnectLog *m_frozenLog = nullptr;
    PaneInputBanner *m_inputBanner = nullptr;
    QWidget *m_banner = nullptr;
    StyledText *m_bannerText = nullptr;
    TermButton *m_openRetry = nullptr;
    TermButton *m_reconnect = nullptr;
    bool m_opening = false;
    std::optional<QString> m_openMessage;
    LinkKeyWatcher *m_watcher = nullptr;
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_clipboardConnection;

    std::optional<TerminalLink> m_hovered;
    std::optional<QPointF> m_pointer; // window coordinates
    Qt::KeyboardModifiers m_linkKeys; // ⌘ and Ctrl as last seen held
    bool m_dragOver = false;
    std::optional<std::pair<QPointF, TerminalLink>> m_pendingClick;
};

} // namespace vt
