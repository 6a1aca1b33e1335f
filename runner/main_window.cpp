#include "runner/main_window.h"

#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "runner/menu_bar_bridge.h"
#include "runner/notify_bridge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace vt {

WindowButton::WindowButton(Role role, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
{
    static const char *names[] = {"closeButton", "minimiseButton", "zoomButton"};
    setObjectName(QLatin1String(names[static_cast<int>(role)]));
    setFixedSize(buttonWidth, buttonHeight);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

void WindowButton::paintEvent(QPaintEvent *)
{
    static const QColor fills[] = {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E), QColor(0x28, 0xC8, 0x40)};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = window()->isActiveWindow();
    const QColor fill = active || m_hover ? fills[static_cast<int>(m_role)] : QColor(0xD0, 0xD0, 0xD3);
    const QRectF circle(1, (height() - 12) / 2.0, 12, 12);
    p.setPen(QPen(fill.darker(115), 0.5));
    p.setBrush(fill);
    p.drawEllipse(circle);
    if (m_hover) {
        p.setPen(QPen(QColor(0, 0, 0, 140), 1.2));
        const QPointF c = circle.center();
        switch (m_role) {
        case Role::Close:
            p.drawLine(c + QPointF(-2.5, -2.5), c + QPointF(2.5, 2.5));
            p.drawLine(c + QPointF(-2.5, 2.5), c + QPointF(2.5, -2.5));
            break;
        case Role::Minimise:
            p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
            break;
        case Role::Zoom:
            p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
            p.drawLine(c + QPointF(0, -3), c + QPointF(0, 3));
            break;
        }
    }
}

void WindowButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void WindowButton::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void WindowButton::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

MainWindow::MainWindow(Engine &engine, QWidget *parent)
    : QMainWindow(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Velmar 터미널"));
}

MainWindow::~MainWindow() = default;

WindowButton *MainWindow::button(WindowButton::Role role) const { return m_buttons[static_cast<int>(role)]; }

void MainWindow::setUp()
{
    if (m_setUp)
        return;
    m_setUp = true;

    // 1. The engine's view becomes the window's content.
    setCentralWidget(m_engine.view());

    // 2. No system title bar: the app draws its own top band under which the content extends.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Window);

    // 3. Sizes. The background does not drag the window; the app starts a drag itself.
    setMinimumSize(minimumWidth, minimumHeight);
    resize(contentWidth, contentHeight);

    // 4. Window channel.
    m_windowChannel = new MethodChannel(m_engine.messenger(), channels::window, ChannelSide::Native, this);
    m_windowChannel->setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> {
        throw ChannelError::notImplemented();
        co_return QVariant();
    });

    // 5. Plug-ins.
    registerPlugins();

    // 6. Drop channel: the runner only sends on it.
    m_dropChannel = new MethodChannel(m_engine.messenger(), channels::drop, ChannelSide::Native, this);
    setAcceptDrops(true);

    // 7. Notifications.
    m_notifyChannel = new MethodChannel(m_engine.messenger(), channels::notify, ChannelSide::Native, this);
    // A click on a notification brings the window forward before the app hears of it.
    m_notifyBridge = new NotifyBridge(m_notifyChannel, QDBusConnection::sessionBus(), [this] {
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
        activateWindow();
    }, this);

    // 8. Menu-bar item.
    m_menuBarChannel = new MethodChannel(m_engine.messenger(), channels::menubar, ChannelSide::Native, this);
    m_menuBarBridge = new MenuBarBridge(m_menuBarChannel, this);

    // 9. MCP socket server; the socket opens when the app asks for it.
    m_mcpChannel = new MethodChannel(m_engine.messenger(), channels::mcp, ChannelSide::Native, this);

    // 10. Link channel.
    m_linkChannel = new MethodChannel(m_engine.messenger(), channels::link, ChannelSide::Native, this);
    m_linkChannel->setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> {
        throw ChannelError::notImplemented();
        co_return QVariant();
    });

    // 12–13. The window buttons, placed now and after every resize, full-screen exit and activation.
    const WindowButton::Role roles[] = {WindowButton::Role::Close, WindowButton::Role::Minimise, WindowButton::Role::Zoom};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new WindowButton(roles[i], this);
        m_buttons[i]->raise();
    }
    connect(m_buttons[0], &WindowButton::clicked, this, [this] { close(); });
    connect(m_buttons[1], &WindowButton::clicked, this, [this] { showMinimized(); });
    connect(m_buttons[2], &WindowButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    placeTrafficLights();
}

void MainWindow::registerPlugins()
{
    // The update, file-selector, secure-storage and URL-launcher services are reached by the app
    // library directly on this platform (Qt and libsecret); nothing to register with the engine.
}

void MainWindow::placeTrafficLights()
{
    if (!m_buttons[0])
        return;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        WindowButton *b = m_buttons[i];
        if (!b)
            continue;
        const int h = b->height();
        // The container of height (40 + h) / 2 hangs from the top edge with the button at its
        // bottom, which centres the button in the band.
        const int containerHeight = (titleBarHeight + h) / 2;
        b->move(buttonX[i], containerHeight - h);
        b->raise();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window never closes itself; the app decides (hide, quit or ask).
    event->ignore();
    if (m_windowChannel)
        m_windowChannel->send(QStringLiteral("closeRequested"));
    else
        m_terminate();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeTrafficLights();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::ActivationChange) {
        placeTrafficLights();
        for (WindowButton *b : m_buttons) {
            if (b)
                b->update();
        }
    }
}

} // namespace vt
