#pragma once

#include "engine/method_channel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

class QMenu;
class QMenuBar;
class QPrinter;
class QSessionManager;

namespace vt {

class Engine;
class McpSocketServer;
class MenuBarBridge;
class MethodChannel;
class NotifyBridge;

// The three window buttons the runner draws in the app's top band (close, minimise, zoom).
class WindowButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Role { close, minimise, zoom };
    static constexpr int buttonWidth = 14;
    static constexpr int buttonHeight = 16;

    WindowButton(Role role, QWidget *parent);
    Role role() const { return m_role; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Role m_role;
    bool m_hover = false;
};

// The runner's one main window: frameless (the app draws its own title area), hosts the engine's
// view, owns the runner ends of the six native channels and the bridges behind them. It never
// closes itself: a close attempt goes to the app as "closeRequested", or quits the application
// when no window channel exists. UI thread only; lives for the whole process.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int titleBarHeight = 40;
    static constexpr int contentWidth = 1280;
    static constexpr int contentHeight = 800;
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 600;
    static constexpr std::array<int, 3> buttonX{14, 34, 54};

    // The start size and the minimum within a screen's free area (a laptop's 1366 x 768 less its
    // panel, a scaled screen): a window taller than its screen hides its own bottom rows.
    static std::pair<QSize, QSize> fittedSizes(const QRect &available);

    explicit MainWindow(Engine &engine, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Puts the three window buttons at x = 14, 34, 54, centred in the 40-point band.
    void placeTrafficLights();

    MethodChannel *windowChannel() const { return m_windowChannel; }
    MethodChannel *dropChannel() const { return m_dropChannel; }
    MethodChannel *linkChannel() const { return m_linkChannel; }
    MethodChannel *notifyChannel() const { return m_notifyChannel; }
    MethodChannel *menuBarChannel() const { return m_menuBarChannel; }
    MethodChannel *mcpChannel() const { return m_mcpChannel; }
    McpSocketServer *mcpServer() const { return m_mcpServer; }
    WindowButton *button(WindowButton::Role role) const;
    NotifyBridge *notifyBridge() const { return m_notifyBridge; }
    MenuBarBridge *menuBarBridge() const { return m_menuBarBridge; }

    // Runs the set-up once: the engine's view, the window's look, then the channels in order.
    // Without it the window has no channels (a close attempt then quits).
    void setUp();

    // How the application is asked to end (QCoreApplication::exit(0) by default).
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }
    // Every quit of the person (the application menu's item, ⌘Q, the app's quit call): asks the
    // engine's exit hook and ends the application only when it answers exit.
    void requestQuit();
    // The system asks the app to end (SIGTERM, SIGHUP): the app's unasked ending (the ordered
    // shutdown) runs without the quit question, as nobody may be there to answer it, then the app
    // ends with status 0. Past the deadline it ends anyway, status 1, through `setAbort`'s action.
    // Later calls do nothing.
    void endForSignal(int signal);
    // The desktop session is ending (a logout through the session manager). When the manager lets
    // the app talk to the person, the engine's ending consent is asked (the quit question while
    // sessions run) and a "no" cancels the logout; nothing ends here. The manager's word that the
    // session is over (Qt's quit event) then ends the app as `endForSignal` does, unasked.
    void sessionEnding(QSessionManager &manager);
    void endForSessionEnd();
    void setAbort(std::function<void(int)> abort) { m_abort = std::move(abort); }
    // The display's connection is lost: Qt's X11 plugin would end the process with exit() on the
    // event loop's next turn. Runs the unasked ending here and now, for at most the signal deadline,
    // driven by posted events alone (the database's answers, resumed waits; timers do not run),
    // then ends the process through `setAbort`'s action: status 0 when the ending completed.
    // Does nothing once an ending completed.
    void endForLostDisplay();
    void setSignalDeadline(std::chrono::milliseconds deadline) { m_signalDeadline = deadline; }
    static constexpr std::chrono::milliseconds defaultSignalDeadline{3000};

    // Links of the app's scheme opened with the application, in the order given: each brings the
    // window forward and goes to the app ("open" once it is ready, else held for "ready").
    // Anything that is not a link of the app's scheme is dropped.
    void openUrls(const QStringList &urls);
    // A click on the tray item or a second launch without link: the window comes back.
    void reopen();
    // Shows the window (restoring it when minimised), raises and activates it.
    void bringToFront();
    // Maximises the window, or restores it when it is maximised.
    void zoom();

    bool linksReady() const { return m_linksReady; }
    const QStringList &pendingLinks() const { return m_pendingLinks; }

    // The main menu; its first menu is the application menu that holds the update item.
    QMenuBar *mainMenu() const { return m_mainMenu; }
    QMenu *applicationMenu() const;
    // Adds the update item right after the application menu's first item, at most once.
    void addUpdateMenu(const QString &title);

    // The person's title-bar double-click preference: "Maximize" (default), "Minimize" or "None".
    void setDoubleClickAction(std::function<QString()> action) { m_doubleClickAction = std::move(action); }
    // Adjusts each printer before the print dialog shows it (tests print to a PDF file).
    void setPrinterSetup(std::function<void(QPrinter &)> setup) { m_printerSetup = std::move(setup); }

    // The window edges under `pos` (window coordinates) that a press there resizes, for a window
    // of `size`; none in the inner area.
    static Qt::Edges resizeEdgesAt(QPoint pos, QSize size);
    static constexpr int resizeMargin = 6;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void registerPlugins();
    void buildMainMenu();
    void deliverLink(const QString &url);
    void startDrag();
    void titleBarDoubleClick();
    bool acceptFileDrag(QDropEvent *event);
    bool handleEdgeMouse(QEvent *event);
    static QCoro::Task<QVariant> handleWindowCall(QPointer<MainWindow> self, MethodCall call);
    static QCoro::Task<QVariant> handleLinkCall(QPointer<MainWindow> self, MethodCall call);
    static QCoro::Task<bool> printText(QPointer<MainWindow> self, QString text);
    static QCoro::Task<> quitWhenAllowed(QPointer<MainWindow> self);
    void endNow(int status);
    // The unasked ending, ended anyway past the signal deadline.
    void endUnaskedWithin();
    static QCoro::Task<> endUnasked(QPointer<MainWindow> self);
    static QCoro::Task<> runUnasked(QPointer<MainWindow> self, std::shared_ptr<bool> done);

    Engine &m_engine;
    bool m_setUp = false;
    QPointer<MethodChannel> m_dropChannel;
    QPointer<MethodChannel> m_windowChannel;
    QPointer<MethodChannel> m_linkChannel;
    QPointer<MethodChannel> m_notifyChannel;
    QPointer<MethodChannel> m_menuBarChannel;
    QPointer<MethodChannel> m_mcpChannel;
    NotifyBridge *m_notifyBridge = nullptr;
    MenuBarBridge *m_menuBarBridge = nullptr;
    McpSocketServer *m_mcpServer = nullptr;
    bool m_linksReady = false;
    QStringList m_pendingLinks;
    std::array<WindowButton *, 3> m_buttons{};
    // exit, not quit: Qt 6's quit first asks every window to close, and this window never closes
    // itself, so a confirmed quit would come back as a close request instead of ending.
    std::function<void()> m_terminate = [] { QCoreApplication::exit(0); };
    // An exit request is being answered (the person asked, or the shutdown runs): later ones wait
    // for nothing and are dropped, so the shutdown never runs twice.
    bool m_exitPending = false;
    bool m_signalEnding = false;
    bool m_askingSession = false; // a logout's question is open
    bool m_ended = false; // an unasked ending completed
    std::chrono::milliseconds m_signalDeadline = defaultSignalDeadline;
    // Ends the process where it stands: a shutdown that overran its deadline may hang in the
    // teardown as well.
    std::function<void(int)> m_abort;
    QMenuBar *m_mainMenu = nullptr;
    std::function<QString()> m_doubleClickAction = [] { return QStringLiteral("Maximize"); };
    std::function<void(QPrinter &)> m_printerSetup;
    QPointer<QWindow> m_filteredWindow;
    bool m_edgeCursor = false;
};

} // namespace vt
