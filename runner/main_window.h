#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include "engine/method_channel.h"

#include <array>
#include <functional>

namespace vt {

class Engine;
class MenuBarBridge;
class MethodChannel;
class NotifyBridge;

// The three window buttons the runner draws in the app's top band (close, minimise, zoom).
class WindowButton : public QWidget
{
    Q_OBJECT
public:
    enum class Role { Close, Minimise, Zoom };
    static constexpr int buttonWidth = 14;
    static constexpr int buttonHeight = 16;

    WindowButton(Role role, QWidget *parent);
    Role role() const { return m_role; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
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
    WindowButton *button(WindowButton::Role role) const;
    NotifyBridge *notifyBridge() const { return m_notifyBridge; }
    MenuBarBridge *menuBarBridge() const { return m_menuBarBridge; }

    // Runs the set-up once: the engine's view, the window's look, then the channels in order.
    // Without it the window has no channels (a close attempt then quits).
    void setUp();

    // How the application is asked to end (QCoreApplication::quit by default).
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void registerPlugins();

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
    bool m_linksReady = false;
    QStringList m_pendingLinks;
    std::array<WindowButton *, 3> m_buttons{};
    std::function<void()> m_terminate = [] { QCoreApplication::quit(); };
};

} // namespace vt
