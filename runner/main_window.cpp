#include "runner/main_window.h"

#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "runner/mcp_socket_server.h"
#include "runner/menu_bar_bridge.h"
#include "runner/notify_bridge.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QEnterEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace vt {

Q_LOGGING_CATEGORY(lcWindow, "vt.runner.window")

namespace {

const QString appScheme = QStringLiteral("velmar-term");
const char *updateActionProperty = "checkForUpdatesAction";

// The absolute paths of the local files a drag carries, in the drag's order. Anything that is
// not a local file (web addresses, text) is not a file for the window.
QStringList fileUrlPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (QDir::isAbsolutePath(path))
            paths << path;
    }
    return paths;
}

QVariantMap dropPoint(const QPointF &pos)
{
    // The window has no system frame: its own coordinates are the content's, origin top-left.
    return QVariantMap{{QStringLiteral("x"), pos.x()}, {QStringLiteral("y"), pos.y()}};
}

} // namespace

WindowButton::WindowButton(Role role, QWidget *parent)
    : QAbstractButton(parent)
    , m_role(role)
{
    static const char *names[] = {"closeButton", "minimiseButton", "zoomButton"};
    setObjectName(QLatin1String(names[static_cast<int>(role)]));
    // What assistive technology calls them; the keyboard stays with the app.
    static const char *spoken[] = {"닫기", "최소화", "확대/축소"};
    setAccessibleName(QString::fromUtf8(spoken[static_cast<int>(role)]));
    setFocusPolicy(Qt::NoFocus);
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
        case Role::close:
            p.drawLine(c + QPointF(-2.5, -2.5), c + QPointF(2.5, 2.5));
            p.drawLine(c + QPointF(-2.5, 2.5), c + QPointF(2.5, -2.5));
            break;
        case Role::minimise:
            p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
            break;
        case Role::zoom:
            p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
            p.drawLine(c + QPointF(0, -3), c + QPointF(0, 3));
            break;
        }
    }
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

std::pair<QSize, QSize> MainWindow::fittedSizes(const QRect &available)
{
    const QSize content(contentWidth, contentHeight);
    const QSize least(minimumWidth, minimumHeight);
    if (available.isEmpty())
        return {content, least};
    return {content.boundedTo(available.size()), least.boundedTo(available.size())};
}

MainWindow::MainWindow(Engine &engine, QWidget *parent)
    : QMainWindow(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Velmar 터미널"));
    buildMainMenu();
}

MainWindow::~MainWindow() = default;

WindowButton *MainWindow::button(WindowButton::Role role) const
{
    return m_buttons[static_cast<int>(role)];
}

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
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const auto [size, minimum] = fittedSizes(screen ? screen->availableGeometry() : QRect());
    setMinimumSize(minimum);
    resize(size);

    // A logout asks first while sessions run, and ends the app with the desktop session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MainWindow::sessionEnding, Qt::DirectConnection);
    QCoreApplication::instance()->installEventFilter(this);

    // 4. Window channel.
    m_windowChannel = new MethodChannel(m_engine.messenger(), channels::window, ChannelSide::native, this);
    m_windowChannel->setMethodCallHandler(
        [this](MethodCall call) { return handleWindowCall(QPointer<MainWindow>(this), std::move(call)); });

    // 5. Plug-ins.
    registerPlugins();

    // 6. Drop channel: the runner only sends on it.
    m_dropChannel = new MethodChannel(m_engine.messenger(), channels::drop, ChannelSide::native, this);
    setAcceptDrops(true);

    // 7. Notifications.
    m_notifyChannel = new MethodChannel(m_engine.messenger(), channels::notify, ChannelSide::native, this);
    // A click on a notification brings the window forward before the app hears of it.
    m_notifyBridge = new NotifyBridge(
        m_notifyChannel, QDBusConnection::sessionBus(),
        [this] {
            if (isMinimized())
                showNormal();
            else
                show();
            raise();
            activateWindow();
        },
        this);

    // 8. Menu-bar item.
    m_menuBarChannel = new MethodChannel(m_engine.messenger(), channels::menubar, ChannelSide::native, this);
    m_menuBarBridge = new MenuBarBridge(m_menuBarChannel, this);

    // 9. MCP socket server; the socket opens when the app asks for it.
    m_mcpChannel = new MethodChannel(m_engine.messenger(), channels::mcp, ChannelSide::native, this);
    m_mcpServer = new McpSocketServer(m_mcpChannel, McpSocketOptions::defaults(), this);

    // 10. Link channel.
    m_linkChannel = new MethodChannel(m_engine.messenger(), channels::link, ChannelSide::native, this);
    m_linkChannel->setMethodCallHandler(
        [this](MethodCall call) { return handleLinkCall(QPointer<MainWindow>(this), std::move(call)); });

    // 12–13. The window buttons, placed now and after every resize, full-screen exit and activation.
    const WindowButton::Role roles[] = {WindowButton::Role::close, WindowButton::Role::minimise,
                                        WindowButton::Role::zoom};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new WindowButton(roles[i], this);
        m_buttons[i]->raise();
    }
    connect(m_buttons[0], &WindowButton::clicked, this, [this] { close(); });
    connect(m_buttons[1], &WindowButton::clicked, this, [this] { showMinimized(); });
    connect(m_buttons[2], &WindowButton::clicked, this, [this] { zoom(); });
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

void MainWindow::buildMainMenu()
{
    // The main menu: its first menu is the application menu. Where the desktop shows a global
    // menu bar it appears there; a frameless window has no room for one, so otherwise it stays
    // hidden and its items keep their actions.
    m_mainMenu = new QMenuBar(this);
    m_mainMenu->setObjectName(QStringLiteral("mainMenu"));
    QMenu *appMenu = m_mainMenu->addMenu(QStringLiteral("Velmar 터미널"));
    appMenu->setObjectName(QStringLiteral("applicationMenu"));
    QAction *about = appMenu->addAction(QStringLiteral("Velmar 터미널 정보"));
    connect(about, &QAction::triggered, this, [this] {
        auto *box = new QMessageBox(
            QMessageBox::Information,
            QStringLiteral("Velmar 터미널"),
                           QStringLiteral("Velmar 터미널 %1").arg(QCoreApplication::applicationVersion()),
                                          QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    appMenu->addSeparator();
    QAction *quit = appMenu->addAction(QStringLiteral("Velmar 터미널 종료"));
    connect(quit, &QAction::triggered, this, [this] { requestQuit(); });
    // ⌘ is the Super key.
    auto *quitKeys = new QShortcut(QKeySequence(Qt::META | Qt::Key_Q), this);
    quitKeys->setContext(Qt::WindowShortcut);
    connect(quitKeys, &QShortcut::activated, this, [this] { requestQuit(); });
    if (!m_mainMenu->isNativeMenuBar())
        m_mainMenu->hide();
}

QMenu *MainWindow::applicationMenu() const
{
    if (!m_mainMenu)
        return nullptr;
    const QList<QAction *> items = m_mainMenu->actions();
    return items.isEmpty() ? nullptr : items.first()->menu();
}

void MainWindow::addUpdateMenu(const QString &title)
{
    QMenu *appMenu = applicationMenu();
    if (!appMenu)
        return;
    const QList<QAction *> items = appMenu->actions();
    for (QAction *item : items) {
        if (item->property(updateActionProperty).toBool())
            return; // never more than one; a later title does not replace the first
    }
    auto *update = new QAction(title, appMenu);
    update->setObjectName(QStringLiteral("checkForUpdatesItem"));
    update->setProperty(updateActionProperty, true);
    connect(update, &QAction::triggered, this, [this] {
        if (m_windowChannel)
            m_windowChannel->send(QStringLiteral("checkForUpdates"));
    });
    appMenu->insertAction(items.size() > 1 ? items.at(1) : nullptr, update);
}

void MainWindow::startDrag()
{
    // Only a drag that the person is doing now can move the window: the window manager takes
    // over the held button and ends the move when it is released.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    if (QWindow *w = windowHandle())
        w->startSystemMove();
}

void MainWindow::titleBarDoubleClick()
{
    const QString action = m_doubleClickAction ? m_doubleClickAction() : QString();
    if (action == QLatin1String("Minimize"))
        showMinimized();
    else if (action != QLatin1String("None"))
        zoom();
}

void MainWindow::zoom()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::reopen()
{
    bringToFront();
}

void MainWindow::openUrls(const QStringList &urls)
{
    for (const QString &text : urls) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().compare(appScheme, Qt::CaseInsensitive) != 0) {
            qCInfo(lcWindow) << "ignored a link of another kind";
            continue;
        }
        deliverLink(QString::fromUtf8(url.toEncoded()));
    }
}

void MainWindow::deliverLink(const QString &url)
{
    bringToFront();
    if (m_linksReady && m_linkChannel)
        m_linkChannel->send(QStringLiteral("open"), url);
    else
        m_pendingLinks.append(url);
}

QCoro::Task<QVariant> MainWindow::handleWindowCall(QPointer<MainWindow> self, MethodCall call)
{
    // A window that is gone answers every call with null.
    if (!self)
        co_return QVariant();
    const QString &m = call.method;
    const bool known = m == QLatin1String("startDrag") || m == QLatin1String("titleBarDoubleClick")
                       || m == QLatin1String("printText") || m == QLatin1String("hide") || m == QLatin1String("show")
                       || m == QLatin1String("quit") || m == QLatin1String("setUpdateMenu");
    if (!known)
        throw ChannelError::notImplemented();
    if (m == QLatin1String("startDrag")) {
        self->startDrag();
    } else if (m == QLatin1String("titleBarDoubleClick")) {
        self->titleBarDoubleClick();
    } else if (m == QLatin1String("printText")) {
        const QString text = call.arguments.typeId() == QMetaType::QString ? call.arguments.toString() : QString();
        QCoro::Task<bool> printing = printText(self, text);
        const bool printed = co_await printing;
        co_return printed;
    } else if (m == QLatin1String("hide")) {
        self->hide();
    } else if (m == QLatin1String("show")) {
        self->bringToFront();
    } else if (m == QLatin1String("quit")) {
        // Answered at once: the exit hook may ask the person first.
        self->requestQuit();
    } else if (m == QLatin1String("setUpdateMenu")) {
        const QString title = call.arguments.typeId() == QMetaType::QString ? call.arguments.toString()
                                                                            : QStringLiteral("Check for Updates…");
        self->addUpdateMenu(title);
    }
    co_return QVariant();
}

void MainWindow::requestQuit()
{
    detach(quitWhenAllowed(QPointer<MainWindow>(this)), lcWindow(), QStringLiteral("종료 실패: "));
}

void MainWindow::endForSignal(int signal)
{
    if (m_signalEnding)
        return;
    m_signalEnding = true;
    qCInfo(lcWindow).noquote() << QStringLiteral("종료 신호 %1: 정리하고 끝냅니다").arg(signal);
    endUnaskedWithin();
}

void MainWindow::endForSessionEnd()
{
    if (m_signalEnding)
        return;
    m_signalEnding = true;
    qCInfo(lcWindow).noquote() << QStringLiteral("데스크톱 세션이 끝납니다: 정리하고 끝냅니다");
    endUnaskedWithin();
}

void MainWindow::sessionEnding(QSessionManager &manager)
{
    // A checkpoint without a person to ask, an ending already under way or a question of this
    // kind still open (the manager asks again meanwhile): nothing to ask.
    if (m_signalEnding || m_exitPending || m_askingSession || !manager.allowsInteraction())
        return;
    m_askingSession = true;
    // The manager waits for the answer inside this call: the question runs in a loop of its own.
    bool done = false;
    bool consent = true;
    QEventLoop waiting;
    QCoro::connect(m_engine.requestEndingConsent(), this, [&](bool yes) {
        consent = yes;
        done = true;
        waiting.quit();
    });
    if (!done) {
        // A question is up: where the person can see it, also from a window hidden in the tray.
        bringToFront();
        waiting.exec();
    }
    m_askingSession = false;
    qCInfo(lcWindow).noquote() << (consent ? QStringLiteral("데스크톱 세션 종료에 동의함")
                                           : QStringLiteral("데스크톱 세션 종료를 취소함"));
    if (!consent)
        manager.cancel();
    manager.release();
}

void MainWindow::endUnaskedWithin()
{
    QTimer::singleShot(m_signalDeadline, this, [this] {
        qCWarning(lcWindow).noquote() << QStringLiteral("종료 정리가 제때 끝나지 않아 바로 끝냅니다");
        endNow(1);
    });
    detach(endUnasked(QPointer<MainWindow>(this)), lcWindow(), QStringLiteral("종료 실패: "));
}

QCoro::Task<> MainWindow::endUnasked(QPointer<MainWindow> self)
{
    // A person's quit that is asking or shutting down meanwhile is overtaken: the shutdown joins
    // a run that is already going, and a question left open is never answered.
    self->m_exitPending = true;
    const std::function<void()> terminate = self->m_terminate;
    QCoro::Task<ExitAnswer> ending = self->m_engine.requestUnaskedExit();
    co_await ending; // a failed ending counts as done: the app ends either way
    if (self)
        self->m_ended = true;
    terminate();
}

QCoro::Task<> MainWindow::runUnasked(QPointer<MainWindow> self, std::shared_ptr<bool> done)
{
    QCoro::Task<ExitAnswer> ending = self->m_engine.requestUnaskedExit();
    co_await ending;
    *done = true;
}

void MainWindow::endForLostDisplay()
{
    if (m_ended)
        return;
    m_ended = true;
    qCWarning(lcWindow).noquote() << QStringLiteral("화면 연결이 끊겼습니다: 정리하고 끝냅니다");
    auto done = std::make_shared<bool>(false);
    detach(runUnasked(QPointer<MainWindow>(this), done), lcWindow(), QStringLiteral("종료 실패: "));
    // The database's answers and every resumed wait come as posted events; timers do not run.
    QDeadlineTimer deadline(m_signalDeadline);
    while (!*done && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        if (!*done)
            QThread::msleep(2);
    }
    if (!*done)
        qCWarning(lcWindow).noquote() << QStringLiteral("종료 정리가 제때 끝나지 않았습니다");
    // Ended here, not by the toolkit's exit() on the next turn: the app's objects would go down
    // with the process's static ones already gone.
    endNow(*done ? 0 : 1);
}

void MainWindow::endNow(int status)
{
    if (m_abort) {
        m_abort(status);
        return;
    }
    std::fflush(nullptr);
    ::_exit(status);
}

QCoro::Task<> MainWindow::quitWhenAllowed(QPointer<MainWindow> self)
{
    if (self->m_exitPending)
        co_return;
    self->m_exitPending = true;
    // The handler answers exit only after the ordered shutdown ran (the database is closed by
    // then): from that answer on, ending is certain.
    const std::function<void()> terminate = self->m_terminate;
    ExitAnswer answer = ExitAnswer::cancel;
    try {
        QCoro::Task<ExitAnswer> asking = self->m_engine.requestExit();
        answer = co_await asking;
    } catch (...) {
        if (self)
            self->m_exitPending = false;
        throw;
    }
    if (answer == ExitAnswer::exit) {
        terminate();
        co_return;
    }
    if (self)
        self->m_exitPending = false;
}

QCoro::Task<QVariant> MainWindow::handleLinkCall(QPointer<MainWindow> self, MethodCall call)
{
    if (!self || call.method != QLatin1String("ready"))
        throw ChannelError::notImplemented();
    self->m_linksReady = true;
    const QStringList pending = std::exchange(self->m_pendingLinks, QStringList());
    QVariantList answer;
    for (const QString &link : pending)
        answer << link;
    co_return answer;
}

QCoro::Task<bool> MainWindow::printText(QPointer<MainWindow> self, QString text)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (self->m_printerSetup)
        self->m_printerSetup(*printer);
    auto *raw = new QPrintDialog(printer.get(), self.data());
    raw->setObjectName(QStringLiteral("printDialog"));
    QPointer<QPrintDialog> dialog = raw;
    auto answer = std::make_shared<Completer<int>>();
    connect(raw, &QDialog::finished, raw, [answer](int result) { answer->complete(result); });
    // The dialog keeps a pointer to the printer: the printer lives until the dialog is gone.
    connect(raw, &QObject::destroyed, [answer, printer] { answer->complete(int(QDialog::Rejected)); });
    raw->open();
    QCoro::Task<int> waiting = answer->wait();
    const int result = co_await waiting;
    // Resumed from the event loop, not from inside the dialog: it can go now.
    delete dialog.data();
    if (result != QDialog::Accepted)
        co_return false;

    // Laid out in the monospaced face at 13 points, as wide as the printable page; pages follow
    // as the text needs them.
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("D2Coding"))) {
        font = QFont(QStringLiteral("D2Coding"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setWeight(QFont::Normal);
    }
    font.setPointSizeF(13);
    // Laid out on the printer itself and sized to its printable area, the document is printed
    // as it stands: no added margins or page numbers.
    QTextDocument document;
    document.documentLayout()->setPaintDevice(printer.get());
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.setPageSize(QSizeF(printer->width(), printer->height()));
    document.print(printer.get());
    const QPrinter::PrinterState state = printer->printerState();
    co_return state != QPrinter::Error &&state != QPrinter::Aborted;
}

Qt::Edges MainWindow::resizeEdgesAt(QPoint pos, QSize size)
{
    Qt::Edges edges;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height())
        return edges;
    if (pos.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (pos.x() >= size.width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (pos.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (pos.y() >= size.height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Edge resizing watches the mouse on the window itself, before the content's widgets see it.
    QWindow *w = windowHandle();
    if (w && w != m_filteredWindow) {
        if (m_filteredWindow)
            m_filteredWindow->removeEventFilter(this);
        w->installEventFilter(this);
        m_filteredWindow = w;
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Qt's quit event comes from the session manager's word that the session is over; taken here
    // rather than by Qt, which would close the window (and so ask to hide or quit) first.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        endForSessionEnd();
        return true;
    }
    if (watched == m_filteredWindow && handleEdgeMouse(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::handleEdgeMouse(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Leave) {
        if (m_edgeCursor) {
            m_edgeCursor = false;
            QGuiApplication::restoreOverrideCursor();
        }
        return false;
    }
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const bool resizable = !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const Qt::Edges edges = resizable ? resizeEdgesAt(mouse->position().toPoint(), size()) : Qt::Edges();
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
            shape = Qt::SizeFDiagCursor;
        else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
            shape = Qt::SizeBDiagCursor;
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            shape = Qt::SizeHorCursor;
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            shape = Qt::SizeVerCursor;
        if (edges && !m_edgeCursor) {
            QGuiApplication::setOverrideCursor(shape);
            m_edgeCursor = true;
        } else if (edges) {
            QGuiApplication::changeOverrideCursor(shape);
        } else if (m_edgeCursor) {
            QGuiApplication::restoreOverrideCursor();
            m_edgeCursor = false;
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges) {
        if (m_filteredWindow && m_filteredWindow->startSystemResize(edges))
            return true;
    }
    return false;
}

bool MainWindow::acceptFileDrag(QDropEvent *event)
{
    if (fileUrlPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptFileDrag(event) && m_dropChannel)
        m_dropChannel->send(QStringLiteral("move"), dropPoint(event->position()));
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptFileDrag(event) && m_dropChannel)
        m_dropChannel->send(QStringLiteral("move"), dropPoint(event->position()));
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    if (m_dropChannel)
        m_dropChannel->send(QStringLiteral("leave"));
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = fileUrlPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    if (m_dropChannel) {
        QVariantMap drop = dropPoint(event->position());
        drop.insert(QStringLiteral("paths"), QVariant(paths));
        m_dropChannel->send(QStringLiteral("drop"), drop);
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace vt
