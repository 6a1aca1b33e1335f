/*
 * Shows one pane's terminal session and the states around it: connecting, running, and ended with
 * a reason and ways to try again. Changes of the session and the workspace lead to `refresh()`,
 * which picks up a replaced session, sets the layers' visibility from the session state and ends
 * in `layoutLayers()`. Keys and pointer events are looked at here before the terminal view uses
 * them, and typing into a pane that an agent holds becomes `humanTried()`. Clipboard, middle-click
 * and dropped-file pastes all run through `pasteInto`. Link hovering combines the last pointer
 * position with the held ⌘ or Ctrl key.
 */
#include "features/terminal/session_view.h"

#include "app/hosts/host_book.h"
#include "app/settings/app_settings.h"
#include "app/terminal/input_owner.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "domain/ports/link_opener.h"
#include "domain/rules/paste_rule.h"
#include "domain/terminal/terminal_controller.h"
#include "features/terminal/bell_flash.h"
#include "features/terminal/close_question.h"
#include "features/terminal/connect_log.h"
#include "features/terminal/input_banners.h"
#include "features/terminal/pane_menu.h"
#include "features/terminal/paste_road.h"
#include "features/terminal/terminal_view.h"
#include "l10n/app_localizations.h"
#include "platform/system/link_targets.h"
#include "platform/terminal/terminal_emulator.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vt {

Q_LOGGING_CATEGORY(lcSessionView, "vt.features.session_view")
Q_LOGGING_CATEGORY(lcPaneMenu, "vt.features.pane_menu")

namespace {

// The text of the rows from one cell up to another, as a copy takes it.
QString selectionText(const TerminalSession &session)
{
    // Empty without a selection, which is also what disables the menu's copy item.
    return session.controller().selection() ? session.controller().selectedText(session.terminal()) : QString();
}

// Opens the menu of the view's pane at `globalPos`: the pane becomes the active one, the
// selection is taken as it is now, and the other connected agents are offered.
void openPaneMenu(SessionView &view, QPoint globalPos)
{
    const std::shared_ptr<PaneLeaf> pane = view.pane();
    const SessionViewServices &services = view.services();
    TerminalWorkspace &workspace = services.workspace;
    const AppLocalizations *found = AppLocalizations::tryOf(&view);
    // Every label comes from the catalogue, so there is no menu until the view sits under one.
    if (!found)
        return;
    const AppLocalizations &l10n = *found;
    // The split items below pass no pane, so the menu's pane has to be the active one before any
    // of them is chosen.
    workspace.focus(pane);

    // Taken by value now: the copy item puts this text on the clipboard even if the selection or
    // the session changes while the menu is open.
    const QString copied = view.session() ? selectionText(*view.session()) : QString();
    QList<QPair<QString, QString>> others;
    if (services.ais.connectedAis) {
        for (const auto &ai : services.ais.connectedAis()) {
            // The agent that opened the pane and the one holding its input get no show-to item.
            if (ai.first != pane->openedByAi && ai.first != pane->inputHolder)
                others << ai;
        }
    }

    auto *menu = new PaneMenu(&view);
    // The actions run later, when the view may be gone, so those that need it go through this
    // guard.
    QPointer<SessionView> guard(&view);
    menu->addItem(l10n.paneMenuCopy(), QStringLiteral("⌘C"), !copied.isEmpty(),
                                                      [copied] { QGuiApplication::clipboard()->setText(copied); });
    menu->addItem(l10n.paneMenuPaste(), QStringLiteral("⌘V"), true, [guard] {
                      if (guard)
                          guard->pasteClipboard();
                  });
    menu->addItem(l10n.paneMenuSelectAll(), QStringLiteral("⌘A"), true, [guard] {
                      if (TerminalSession *session = guard ? guard->session() : nullptr) {
                          const TerminalEmulator &buffer = session->terminal();
                          // From the first cell up to the column past the last one: 100 lines of
                          // 80 columns give row 0, column 0 to row 99, column 80.
                          session->controller().setSelection(buffer, 0, 0, buffer.lineCount() - 1, buffer.columns());
                      }
                  });
    menu->addItem(l10n.paneMenuClear(), QStringLiteral("⌘K"), true, [guard] {
                      if (guard)
                          clearScreen(guard->session(), guard->services().closeFind);
                  });
    if (pane->inputHolder || pane->heldBack || !others.isEmpty())
        menu->addSeparator();
    if (pane->inputHolder) {
        menu->addItem(l10n.paneMenuTakeOver(), QStringLiteral("⇧⌘I"), true,
                                                              [&workspace, pane] { workspace.takeOver(pane); });
    }
    if (pane->heldBack) {
        // Worked out once as the menu is built; the item does not follow later changes while the
        // menu is open.
        const bool allowed = canGiveBack(*pane, workspace.clock().now(), services.stop, services.board);
        menu->addItem(l10n.paneMenuGiveBack(), QString(), allowed, [&workspace, pane] { workspace.giveBack(pane); });
    }
    for (const auto &[id, name] : others) {
        const bool shown = pane->visibleTo.contains(id);
        // `shown` is the state at the time the menu was built, so the item sets the opposite of
        // what its label said, not of whatever holds at the click.
        menu->addItem(l10n.paneMenuShowTo(name, shown), QString(), true,
                      [&workspace, pane, id, shown] { workspace.setVisibleTo(pane, id, !shown); });
    }
    menu->addSeparator();
    menu->addItem(l10n.paneMenuSplitRight(), QStringLiteral("⌘D"), true,
                                                            [&workspace] { workspace.split(SplitAxis::right); });
    menu->addItem(l10n.paneMenuSplitDown(), QStringLiteral("⇧⌘D"), true,
                                                           [&workspace] { workspace.split(SplitAxis::down); });
    menu->addSeparator();
    menu->addItem(l10n.paneMenuClose(), QStringLiteral("⌘W"), true, [&workspace, pane, guard] {
                      // Closing may wait for an answer, so the task is let go here to run past
                      // this handler; a failure is logged under the menu's category.
                      detach(closePaneAsking(guard, workspace, pane), lcPaneMenu(),
                             QStringLiteral("칸 닫기 실패: "));
                  });
    menu->popup(globalPos);
}

// `handleKey` leaves these keys alone while an agent holds the input, so that pressing Shift by
// itself does not count as an attempt to type.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// The same key can arrive as Meta or as a Super code, depending on the platform; each of them
// counts as ⌘ for links.
bool isSuperKey(int key)
{
    return key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// The key's label without modifiers: one printable character, or nothing for keys such as arrows.
std::optional<QChar> unshiftedLabel(const QKeyEvent *e)
{
    const int key = e->key();
    // Qt reports a letter key by its upper-case code whether or not Shift is down, so it is mapped
    // to the small letter: Key_C is 2 past Key_A and gives 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(u'a' + (key - Qt::Key_A));
    // The other printable ASCII keys have their own character as the code, such as 0x2F for '/'.
    // Space is left out and has no label.
    if (key > Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QChar(char16_t(key));
    return std::nullopt;
}

// The connecting screen's spinner: 18 wide, a stroke of 2 in the terminal's foreground colour.
class ForegroundSpinner : public QWidget
{
public:
    explicit ForegroundSpinner(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Set by the owner. Assigning it does not repaint by itself; the next step of the turning
    // does.
    QColor color;

protected:
    // Turns only while shown: most sessions are past connecting.
    void showEvent(QShowEvent *e) override
    {
        QWidget::showEvent(e);
        // A second show without a hide in between keeps the animation that is already running.
        if (!m_spin)
            m_spin = startTurning(this, [this](qreal angle) {
                m_angle = angle;
                update();
            });
    }
    void hideEvent(QHideEvent *e) override
    {
        QWidget::hideEvent(e);
        // Deleted and set to null rather than stopped, since null is what tells the next show to
        // start a new one.
        delete m_spin;
        m_spin = nullptr;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A stroke of 2 reaches 1 pixel to either side of its path, so the path is moved in by 1
        // to keep the arc inside the box.
        paintSpinnerArc(p, QRectF(rect()).adjusted(1, 1, -1, -1), m_angle, color, 2);
    }

private:
    qreal m_angle = 0;
    QVariantAnimation *m_spin = nullptr;
};

} // namespace

QString endingText(const SessionEnding &ending, const AppLocalizations &l10n)
{
    // Without a failure the session either dropped or ended by itself; -1 stands in when there is
    // no exit code.
    if (!ending.failure)
        return ending.dropped ? l10n.sessionDropped() : l10n.sessionEnded(ending.exitCode.value_or(-1));
    switch (*ending.failure) {
    case SshFailure::unreachable:
        // The order decides the text: a host that is gone wins over a closed port, and the message
        // left by the last attempt to open the port wins over the plain one. With port 22 and no
        // message, the text is the closed-port one naming 22.
        if (ending.hostGone)
            return l10n.sessionHostGone();
        if (ending.ec2Port)
            return ending.openMessage ? *ending.openMessage : l10n.sshPortClosed(*ending.ec2Port);
        return l10n.sessionUnreachable();
    case SshFailure::auth:
        return l10n.sessionAuthFailed();
    case SshFailure::passphrase:
        return l10n.sessionPassphraseFailed();
    case SshFailure::hostKey:
        return ending.hostKeyChanged ? l10n.sessionHostKeyChanged() : l10n.sessionHostKeyUntrusted();
    case SshFailure::cancelled:
        return l10n.sessionCancelled();
    }
    // Reached only by a failure value that none of the cases names.
    return {};
}

// A full-size layer on the terminal's background that takes the pointer from the terminal.
class SessionView::Cover : public QWidget
{
public:
    Cover(SessionView &owner, const QString &name)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setObjectName(name);
        // Stays hidden until `refresh()` has looked at the session's state.
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Reads the owner's look while painting, so a new look needs no setter here.
        QPainter(this).fillRect(rect(), m_owner.m_look.terminalTheme().background);
    }

private:
    SessionView &m_owner;
};

// The link underline and the drop frame; never takes the pointer.
class SessionView::Overlay : public QWidget
{
public:
    explicit Overlay(SessionView &owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("sessionOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The terminal under this layer has to show through wherever nothing is drawn.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (width() <= 0 || height() <= 0)
            return;
        QPainter p(this);
        const Sem &sem = Tokens::c(this);
        if (const auto &link = m_owner.m_hovered) {
            const TerminalView *view = m_owner.m_view;
            // `endColumn` is the column after the link, so its left edge is where the line stops:
            // a link over columns 4 to 10 with cells 8 pixels wide gets a line of 48 pixels.
            const QRectF first = view->cellRect(link->row, link->startColumn);
            const QRectF end = view->cellRect(link->row, link->endColumn);
            const QPointF offset = view->pos() - pos(); // siblings over the same box
            p.fillRect(QRectF(first.left(), first.bottom() - 2, end.left() - first.left(), 1).translated(offset),
                       sem.accent);
        }
        if (m_owner.m_dragOver) {
            QColor fill = sem.accent;
            fill.setAlphaF(0.06f);
            p.fillRect(rect(), fill);
            p.setPen(QPen(sem.accent, 2));
            p.setBrush(Qt::NoBrush);
            // Moved in by 1 so that the 2-pixel frame is not cut off at the widget's edges.
            p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    SessionView &m_owner;
};

// Watches the whole app's keys for ⌘ and Ctrl going down or up; never consumes anything.
class SessionView::LinkKeyWatcher : public QObject
{
public:
    explicit LinkKeyWatcher(SessionView &owner)
        : QObject(&owner)
        , m_owner(owner)
    {
        // Installed on the application because the key may go down while another widget has the
        // keyboard focus and the pointer rests on a link here.
        qApp->installEventFilter(this);
    }
    ~LinkKeyWatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        const auto *key = static_cast<QKeyEvent *>(e);
        Qt::KeyboardModifiers held = key->modifiers() & (Qt::MetaModifier | Qt::ControlModifier);
        // The modifier key's own event may or may not carry it yet.
        const bool down = e->type() == QEvent::KeyPress;
        // The event's own direction settles it: a Ctrl press that arrives without the Ctrl flag
        // still adds it to `held`, and a Ctrl release that arrives with the flag still takes it
        // away.
        if (isSuperKey(key->key()))
            held.setFlag(Qt::MetaModifier, down);
        if (key->key() == Qt::Key_Control)
            held.setFlag(Qt::ControlModifier, down);
        m_owner.linkKeysChanged(held);
        return false;
    }

private:
    SessionView &m_owner;
};

// Builds every layer once and leaves visibility and stacking to `refresh()` and `layoutLayers()`.
// The pane must already have a session here; only later ones are picked up by `refresh()`. That
// method uses the covers, both banners and the logs without checking them, so it may be connected
// and called only after all of them exist.
SessionView::SessionView(std::shared_ptr<PaneLeaf> pane, const TerminalLook &look,
                         std::vector<TerminalBinding> bindings, SessionViewServices services, QWidget *parent)
    : QWidget(parent)
    , m_pane(std::move(pane))
    , m_session(m_pane->session)
    , m_look(look)
    , m_bindings(std::move(bindings))
    , m_services(services)
{
    Q_ASSERT(m_session);
    setObjectName(QStringLiteral("sessionView"));
    installTermTheme(this, look.brightness());
    m_view = new TerminalView(m_session->terminal(), &m_session->controller(), look, this);
    m_view->keyHandler = [this](QKeyEvent *e) { return handleKey(e); };
    m_view->onZoom = m_services.zoom;
    // Text is held back as keys are in `handleKey`: while an agent holds the input, the workspace
    // hears of the attempt and the text is reported as dealt with.
    m_view->textHandler = [this](const QString &) {
        if (!m_pane->inputHolder)
            return false;
        m_services.workspace.humanTried(m_pane);
        return true;
    };
    // A middle click pastes the PRIMARY selection through the same road as every paste.
    connect(m_view, &TerminalView::selectionPasteRequested, this, [this] {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        // On platforms without a selection clipboard, such as macOS and Windows, the click pastes
        // nothing.
        if (clipboard->supportsSelection())
            paste(clipboard->text(QClipboard::Selection));
    });
    followClipboardWrites();
    // Pointer events pass `eventFilter` before the view sees them, which is what lets a click on a
    // link be kept from starting a selection.
    m_view->installEventFilter(this);
    // Focus given to this widget lands in the terminal, so callers need not know about the inner
    // view.
    setFocusProxy(m_view);

    m_overlay = new Overlay(*this);
    m_overlay->hide();
    m_bell = new BellFlash(this);
    m_bell->setSession(m_session.get());

    Clock &clock = m_services.workspace.clock();
    m_connecting = new Cover(*this, QStringLiteral("sessionConnecting"));
    {
        auto *column = new QVBoxLayout(m_connecting);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(0);
        column->addStretch();
        auto *spinner = new ForegroundSpinner;
        spinner->color = look.terminalTheme().foreground;
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        m_connectingTitle = new StyledText;
        m_connectingTitle->setObjectName(QStringLiteral("sessionConnectingTitle"));
        m_connectingTitle->size(14).color(look.terminalTheme().foreground).align(Qt::AlignHCenter);
        column->addWidget(m_connectingTitle, 0, Qt::AlignHCenter);
        column->addSpacing(10);
        m_connectingLog = new ConnectLog(clock, look);
        m_connectingLog->setMaximumWidth(ConnectLog::maxWidth);
        column->addWidget(m_connectingLog, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        m_cancel = new TermButton(QString());
        m_cancel->setObjectName(QStringLiteral("sessionCancel"));
        // Looks up the session at the press, so after a reconnect it cancels the current one and
        // not the one from construction.
        m_cancel->setOnPressed([this] { m_session->cancel(); });
        column->addWidget(m_cancel, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    m_frozen = new Cover(*this, QStringLiteral("sessionFrozenLog"));
    {
        auto *column = new QVBoxLayout(m_frozen);
        column->setContentsMargins(16, 12, 16, 12);
        m_frozenLog = new ConnectLog(clock, look);
        m_frozenLog->setMaximumWidth(ConnectLog::maxWidth);
        column->addWidget(m_frozenLog, 0, Qt::AlignCenter);
    }

    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("sessionEndedBanner"));
    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(0);
    m_bannerText = new StyledText;
    m_bannerText->size(13).role(&Sem::textSub).wrap();
    row->addWidget(m_bannerText, 1);
    row->addSpacing(8);
    TermButtonOptions primary;
    primary.primary = true;
    m_openRetry = new TermButton(QString(), primary);
    m_openRetry->setObjectName(QStringLiteral("sessionOpenAndRetry"));
    row->addWidget(m_openRetry);
    row->addSpacing(6);
    m_reconnect = new TermButton(QString());
    m_reconnect->setObjectName(QStringLiteral("sessionReconnect"));
    m_reconnect->setOnPressed([this] { m_services.workspace.connect(m_pane); });
    row->addWidget(m_reconnect);
    // The banner is a plain widget; `eventFilter` paints its box.
    m_banner->installEventFilter(this);
    m_banner->hide();

    m_inputBanner = new PaneInputBanner(
        m_pane, m_services.workspace, m_services.ais, m_services.stop, m_services.board,
        [this] { m_view->setFocus(Qt::OtherFocusReason); }, this);
    // Lets `eventFilter` notice when the strip appears, disappears or changes its height, and move
    // the terminal accordingly.
    m_inputBanner->installEventFilter(this);

    // A reconnect gives the pane a new session; the workspace tells.
    connect(&m_services.workspace, &TerminalWorkspace::changed, this, &SessionView::refresh);
    m_watcher = new LinkKeyWatcher(*this);
    if (m_services.drops)
        connect(m_services.drops, &FileDrops::events, this, &SessionView::dragEvent);
    // Settles which layers are visible from the start. Texts that need the catalogue may have to
    // wait for `showEvent`.
    refresh();
}

SessionView::~SessionView() = default;

// The views and labels that took colours when they were built are handed the new look here; the
// covers read `m_look` by themselves.
void SessionView::setLook(const TerminalLook &look)
{
    m_look = look;
    installTermTheme(this, look.brightness());
    m_view->setLook(look);
    m_connectingLog->setLook(look);
    m_frozenLog->setLook(look);
    m_connectingTitle->color(look.terminalTheme().foreground);
    if (auto *spinner = m_connecting->findChild<ForegroundSpinner *>())
        spinner->color = look.terminalTheme().foreground;
    refresh();
    update();
}

// Gives the pane's host when opening its port could help: the session failed as unreachable, both
// services are there, and the host is in the book and has a source. The open button, the port in
// the ended text and `openAndRetry` all rely on this one test.
std::optional<Host> SessionView::ec2Host() const
{
    if (m_session->failure() != SshFailure::unreachable || !m_services.openings || !m_services.hosts)
        return std::nullopt;
    std::optional<Host> host = m_services.hosts->host(m_pane->hostId);
    if (!host || !host->source)
        return std::nullopt;
    return host;
}

QString SessionView::endedText() const
{
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    // Empty while no catalogue is reachable or the session has not ended.
    if (!l10n || m_session->state() != SessionState::ended)
        return {};
    SessionEnding ending{m_session->failure(), m_session->hostKeyChanged(), m_session->dropped(),
                         m_session->exitCode()};
    ending.openMessage = m_openMessage;
    ending.hostGone = m_session->hostGone();
    if (const std::optional<Host> host = ec2Host())
        ending.ec2Port = host->port;
    return endingText(ending, *l10n);
}

// Has the port of the pane's host opened and reconnects when that worked. `m_opening` stays true
// from here until `openFinished()`, so every outcome, errors included, has to end there; otherwise
// the button would stay busy and later presses would return at once.
void SessionView::openAndRetry()
{
    const std::optional<Host> host = ec2Host();
    if (!host || m_opening)
        return;
    m_opening = true;
    // The message of an earlier attempt goes first, so that it is not read as the result of the
    // one now running.
    m_openMessage.reset();
    refresh();
    // The first attempt names no group. If the answer is `needGroup`, `opened()` has one picked
    // and tries again with it.
    runFor(
        this, m_services.openings->openForHost(*host, std::nullopt),
        [this, host = *host](SshOpenResult result) { opened(host, result, false); },
        [this](std::exception_ptr error) {
            qCWarning(lcSessionView).noquote() << QStringLiteral("SSH 포트 열기 실패: ") + describeException(error);
            openFinished({SshOpenOutcome::failed, std::nullopt, {}});
        });
}

// Takes the answer of one attempt. Only `needGroup` on the first one leads to the group question;
// the second attempt comes back with `picked` true and goes to `openFinished()` whatever it says,
// so one press asks at most once.
void SessionView::opened(const Host &host, const SshOpenResult &result, bool picked)
{
    if (result.outcome != SshOpenOutcome::needGroup || picked || !m_services.pickGroup) {
        openFinished(result);
        return;
    }
    runFor(
        this, m_services.pickGroup(this, host.name, result.groups),
        [this, host, result](std::optional<QString> group) {
            // Without a choice the first answer, `needGroup`, is the final one. It sets no message
            // and does not reconnect, so the banner returns to its plain text with the button
            // ready again.
            if (!group) {
                openFinished(result);
                return;
            }
            runFor(
                this, m_services.openings->openForHost(host, group),
                [this, host](SshOpenResult again) { opened(host, again, true); },
                [this](std::exception_ptr error) {
                    qCWarning(lcSessionView).noquote()
                        << QStringLiteral("SSH 포트 열기 실패: ") + describeException(error);
                    openFinished({SshOpenOutcome::failed, std::nullopt, {}});
                });
        },
        [this, result](std::exception_ptr) { openFinished(result); });
}

void SessionView::openFinished(const SshOpenResult &result)
{
    m_opening = false;
    // Only a failed or unavailable attempt leaves a message behind; `endingText` then shows it in
    // place of the closed-port text.
    m_openMessage.reset();
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    if (l10n && result.outcome == SshOpenOutcome::failed)
        m_openMessage = l10n->ec2MyIpFailed(
            result.failure && m_services.openings ? m_services.openings->why(*result.failure) : QString());
    else if (l10n && result.outcome == SshOpenOutcome::unavailable)
        m_openMessage = l10n->sessionOpenUnavailable();
    refresh();
    // A port that was already open reconnects as well: nothing had to change, and only a new
    // connection tells whether the host answers now.
    if (result.outcome == SshOpenOutcome::opened || result.outcome == SshOpenOutcome::alreadyOpen)
        m_services.workspace.connect(m_pane);
}

// Brings every layer in line with the pane's session. It runs for any change of the session or the
// workspace, for a new look and on showing, without being told what changed, so running it
// repeatedly must do no harm.
void SessionView::refresh()
{
    // A pane that has lost its session keeps showing the last one. With a new session, everything
    // bound to the old emulator moves over; the hovered link is dropped because its row and
    // columns belong to the old buffer.
    if (m_pane->session && m_pane->session != m_session) {
        m_session = m_pane->session;
        m_view->setEmulator(m_session->terminal(), &m_session->controller());
        m_bell->setSession(m_session.get());
        m_hovered.reset();
        m_view->setToolTip(QString());
        followClipboardWrites();
    }
    // Made anew each time so that there is exactly one connection, to the current session. Without
    // the disconnect every refresh would add another, and each change would then run this method
    // more and more often.
    disconnect(m_sessionConnection);
    m_sessionConnection = connect(m_session.get(), &TerminalSession::changed, this, &SessionView::refresh);
    const SessionState state = m_session->state();
    const bool ended = state == SessionState::ended;
    const bool ec2 = ended && ec2Host().has_value();
    // Before the view is placed under the root there is no catalogue yet; showing places it.
    if (const AppLocalizations *l10n = AppLocalizations::tryOf(this)) {
        m_connectingTitle->setText(l10n->sshConnecting(m_pane->hostName.value_or(QString())));
        m_cancel->setLabel(l10n->cancel());
        m_openRetry->setLabel(l10n->sessionOpenAndRetry());
        m_reconnect->setLabel(l10n->sessionReconnect());
        if (ended)
            m_bannerText->setText(endedText());
    }
    m_openRetry->setVisible(ec2);
    m_openRetry->setBusy(m_opening);
    // The button has no action during an attempt, so further presses do not start a second one.
    if (m_opening)
        m_openRetry->setOnPressed({});
    else
        m_openRetry->setOnPressed([this] { openAndRetry(); });
    m_connectingLog->setSession(m_session.get());
    m_frozenLog->setSession(m_session.get());
    m_connecting->setVisible(state == SessionState::connecting);
    // Only a failed session with log lines is covered. After a plain exit the last screen of the
    // terminal stays readable above the banner.
    m_frozen->setVisible(ended && m_session->failure() && !m_session->connectLog().empty());
    m_banner->setVisible(ended);
    m_view->setCursorEnabled(!ended);
    m_inputBanner->refresh();
    // Comes last because it asks which layers are visible, and that is settled only above.
    layoutLayers();
}

void SessionView::followClipboardWrites()
{
    // The old emulator could otherwise still write to the clipboard after the pane has moved on to
    // a new session.
    disconnect(m_clipboardConnection);
    m_clipboardConnection = connect(&m_session->terminal(), &TerminalEmulator::clipboardWriteRequested, this,
                                    [this](ClipboardTarget target, const QString &text) {
                                        // An agent holding the input could run a program that plants
                                        // text for the person to paste somewhere else.
                                        if (m_pane->inputHolder)
                                            return;
                                        QClipboard *clipboard = QGuiApplication::clipboard();
                                        // A write meant for the selection is dropped where the
                                        // platform has none; it does not go to the clipboard
                                        // instead.
                                        if (target == ClipboardTarget::clipboard)
                                            clipboard->setText(text);
                                        else if (clipboard->supportsSelection())
                                            clipboard->setText(text, QClipboard::Selection);
                                    });
}

void SessionView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layoutLayers();
}

void SessionView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    refresh(); // the banner's texts, once the catalogue above is reachable
}

// Sets places and stacking. Each `raise()` puts a layer above those before it, which gives, from
// below: the terminal, the overlay, the bell, the two covers over the whole widget, and the ended
// banner on top, where its buttons stay reachable over the frozen log.
void SessionView::layoutLayers()
{
    // The ownership strip sits above the terminal, not over it.
    QRect body = rect();
    // `isVisibleTo` also holds for a strip that will appear together with this view, so the layout
    // comes out right while the view itself is still hidden.
    if (m_inputBanner->isVisibleTo(this)) {
        const int h = m_inputBanner->sizeHint().height();
        m_inputBanner->setGeometry(0, 0, width(), h);
        // Moves only the top edge: in a view 600 high, a strip of 40 leaves 560 for the terminal.
        body.setTop(h);
    }
    m_view->setGeometry(body);
    m_overlay->setGeometry(body);
    m_bell->setGeometry(body);
    m_overlay->raise();
    m_bell->raise();
    m_connecting->setGeometry(rect());
    m_frozen->setGeometry(rect());
    m_connecting->raise();
    m_frozen->raise();
    if (m_banner->isVisibleTo(this)) {
        // Leaves 16 pixels at each side and 12 below: in a view of 800 by 600 the banner is 768
        // wide, and at a height of 40 its top is at 548. A view narrower than 32 gives width 0,
        // not a negative one.
        const int w = std::max(0, width() - 32);
        // The text wraps, so the height has to be asked for this very width.
        const int h = m_banner->hasHeightForWidth() ? m_banner->heightForWidth(w) : m_banner->sizeHint().height();
        m_banner->setGeometry(16, height() - 12 - h, w, h);
        m_banner->raise();
    }
}

// Decides a key press in a fixed order: the bindings, then an agent's hold on the input, then
// Option as Meta. True means the key is used up, false leaves it to the terminal view. The
// bindings come first so that shortcuts keep working while an agent holds the input.
bool SessionView::handleKey(QKeyEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    // Without the keypad flag a binding also matches when its key is pressed on the keypad.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const QKeyCombination pressed(mods, Qt::Key(e->key()));
    for (const TerminalBinding &binding : m_bindings) {
        if (binding.keys == pressed) {
            binding.action();
            return true;
        }
    }
    // Combinations with ⌘ are not taken for typing and go on. Any other key that is not a bare
    // modifier is swallowed and reported, so Ctrl+C does not reach a program an agent is working
    // in.
    if (m_pane->inputHolder && !(mods & Qt::MetaModifier)) {
        if (isModifierKey(e->key()))
            return false;
        m_services.workspace.humanTried(m_pane);
        return true;
    }
    return optionAsMeta(e);
}

// Sends Alt with a printable key as ESC and the key's character: Alt+B gives ESC b, and with Shift
// ESC B. The character comes from the key code, because the event's text may be what the keyboard
// layout composes with Option, such as an accented letter.
bool SessionView::optionAsMeta(QKeyEvent *e)
{
    if (!m_services.settings || !m_services.settings->terminal().optionAsMeta())
        return false;
    // A program that asked for the keyboard protocol reads Alt in its own form.
    if (m_session->terminal().keysDisambiguated())
        return false;
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Alt together with ⌘ or Ctrl is a different combination and is left to the view.
    if (!(mods & Qt::AltModifier) || (mods & (Qt::MetaModifier | Qt::ControlModifier)))
        return false;
    const std::optional<QChar> label = unshiftedLabel(e);
    if (!label)
        return false;
    const QChar c = (mods & Qt::ShiftModifier) ? label->toUpper() : label->toLower();
    m_session->terminal().textInput(QStringLiteral("\x1b") + c);
    return true;
}

void SessionView::pasteClipboard()
{
    // The `vt::` is needed: the bare name would find this member function instead of the free one.
    runFor(this, vt::pasteClipboard(this, m_services.workspace, m_pane, m_services.settings), lcSessionView(),
           QStringLiteral("붙여넣기 실패: "));
}

// Starts the paste and returns. A question may still be open by then, so callers must not take the
// text as sent.
void SessionView::paste(const QString &text)
{
    runFor(this, pasteInto(this, m_services.workspace, m_pane, text, m_services.settings), lcSessionView(),
           QStringLiteral("붙여넣기 실패: "));
}

void SessionView::linkKeysChanged(Qt::KeyboardModifiers held)
{
    // The watcher reports every key event of the app; only a change of ⌘ or Ctrl is worth another
    // look for a link.
    if (held == m_linkKeys)
        return;
    m_linkKeys = held;
    // The pointer has not moved, so its last position is used again: pressing ⌘ over a link
    // underlines it without a mouse move.
    updateHover(m_pointer);
}

std::optional<TerminalLink> SessionView::linkUnder(int row, int column) const
{
    // A link a program marked that may not be opened from here is no link; the web address
    // the text may show still is.
    const bool local = !m_session->isRemote();
    return linkAt(m_session->terminal(), row, column,
                  [local](const QString &url) { return mayOpenMarkedLink(url, local); });
}

namespace {

// The text of a link's cells, blanks around it left out.
QString linkText(const TerminalBuffer &buffer, const TerminalLink &link)
{
    const LineText line = lineText(buffer.line(link.row));
    QString text;
    // Cells are matched by column, not by index in the text, because `line.columns` maps each
    // character to its cell and the two differ once a character is two cells wide.
    for (qsizetype i = 0; i < line.text.size(); ++i) {
        const int column = line.columns[size_t(i)];
        if (column >= link.startColumn && column < link.endColumn)
            text += line.text[i];
    }
    return text.trimmed();
}

// A link's URI as a tooltip shows it: all of it, escaped, in lines a screen can hold.
QString linkTip(const QString &url)
{
    // A URI of 200 characters becomes lines of 80, 80 and 40.
    constexpr qsizetype lineLength = 80;
    QString tip = QStringLiteral("<p style=\"white-space:pre\">");
    for (qsizetype at = 0; at < url.size(); at += lineLength) {
        if (at > 0)
            tip += QStringLiteral("<br>");
        // Cut first and escaped afterwards: cutting escaped text could split an entity such as
        // &amp; in two, and without escaping the URI could bring its own markup into the tooltip.
        tip += url.mid(at, lineLength).toHtmlEscaped();
    }
    return tip + QStringLiteral("</p>");
}

} // namespace

// Hovering, pressing and double-clicking share this test, so the underline and the click follow
// the same keys.
bool SessionView::clickOpensLinks(Qt::KeyboardModifiers modifiers) const
{
    // Ctrl as other terminals open links, except where the program takes Ctrl-clicks itself.
    return (modifiers & Qt::MetaModifier)
           || ((modifiers & Qt::ControlModifier) && !m_view->pointerGoesToProgram(modifiers));
}

// Finds the link under the pointer and keeps it in `m_hovered` for the overlay, the cursor and the
// tooltip. The point is in window coordinates, or none once the pointer has left. It is kept even
// when there is no link, so that `linkKeysChanged` can ask again later.
void SessionView::updateHover(std::optional<QPointF> windowPoint)
{
    m_pointer = windowPoint;
    std::optional<TerminalLink> link;
    if (m_pointer && clickOpensLinks(m_linkKeys) && m_view->width() > 0 && m_view->height() > 0 && window()) {
        const QPointF local = m_view->mapFrom(window(), m_pointer->toPoint());
        const auto [row, column] = m_view->cellAt(local);
        // The kept position may lie outside the view by now, for example after a resize, and then
        // has no link.
        if (m_view->rect().contains(local.toPoint()))
            link = linkUnder(row, column);
    }
    // Moving within one link changes nothing here, so the cursor, the tooltip and the overlay are
    // left as they are.
    const bool same = (!link && !m_hovered)
                      || (link && m_hovered && link->url == m_hovered->url && link->row == m_hovered->row
                          && link->startColumn == m_hovered->startColumn);
    if (same)
        return;
    m_hovered = link;
    m_view->setCursor(m_hovered ? Qt::PointingHandCursor
                                : (m_view->inputEnabled() ? Qt::IBeamCursor : Qt::ArrowCursor));
    // A marked link's text can say anything: where it leads shows before the click.
    QString tip;
    // A marked link reading "docs" gets a tip with its address; one whose text is the address
    // itself needs none.
    if (m_hovered && m_hovered->marked && linkText(m_session->terminal(), *m_hovered) != m_hovered->url)
        tip = linkTip(m_hovered->url);
    if (tip != m_view->toolTip()) {
        m_view->setToolTip(tip);
        // The tip is shown right away, without the usual delay. It is non-empty only for a hovered
        // link, and there is a hovered link only with `m_pointer` set, so the pointer can be read
        // without a check.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(m_view->mapToGlobal(m_view->mapFrom(window(), m_pointer->toPoint())), tip, m_view);
    }
    showOverlay();
}

void SessionView::showOverlay()
{
    // Shown only with something to draw: over the whole terminal, it would otherwise be painted
    // with every echo and frame under it.
    m_overlay->setVisible(m_hovered || m_dragOver);
    // `setVisible` changes nothing when the overlay is already shown, as when the pointer goes
    // straight from one link to another; this repaints it.
    m_overlay->update();
}

// Serves three watched widgets: it paints the ended banner's box, lays out again when the input
// strip changes, and handles the pointer over the terminal. Returning true keeps an event from the
// widget it was meant for.
bool SessionView::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_banner) {
        if (e->type() == QEvent::Paint) {
            QPainter p(m_banner);
            p.setRenderHint(QPainter::Antialiasing);
            const Sem &sem = Tokens::c(m_banner);
            paintRoundedBox(p, QRectF(m_banner->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, sem.surface, sem.line);
        }
        return false;
    }
    if (watched == m_inputBanner) {
        // Its height follows its button, which changes with the pane's owner.
        if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent
            || e->type() == QEvent::LayoutRequest)
            layoutLayers();
        return false;
    }
    if (watched != m_view || !window())
        return false;
    switch (e->type()) {
    case QEvent::MouseMove: {
        const auto *m = static_cast<QMouseEvent *>(e);
        // The mouse event also corrects a key change that the watcher did not see, such as a
        // release while another application had the keyboard.
        m_linkKeys = m->modifiers() & (Qt::MetaModifier | Qt::ControlModifier);
        updateHover(m_view->mapTo(window(), m->position().toPoint()));
        break;
    }
    case QEvent::Leave:
        // No position instead of the last one, so that pressing ⌘ later does not underline a link
        // the pointer has left.
        updateHover(std::nullopt);
        break;
    case QEvent::MouseButtonPress: {
        const auto *m = static_cast<QMouseEvent *>(e);
        // A new press ends a link click still waiting for its release, so that release cannot open
        // the link of an earlier press.
        m_pendingClick.reset();
        if (m->button() == Qt::RightButton) {
            openPaneMenu(*this, m->globalPosition().toPoint());
            return true;
        }
        // Only the left button by itself starts a link click, not one pressed while another is
        // held.
        if (m->button() == Qt::LeftButton && m->buttons() == Qt::LeftButton && clickOpensLinks(m->modifiers())) {
            const auto [row, column] = m_view->cellAt(m->position());
            if (auto link = linkUnder(row, column)) {
                // The link is kept by value: output may change these cells before the release, and
                // what opens is the link that was pressed.
                m_pendingClick = {m->position(), *link};
                return true; // a link click is not a selection
            }
        }
        break;
    }
    case QEvent::MouseButtonDblClick: {
        // The second click on a link opens nothing more and selects nothing.
        const auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::LeftButton && clickOpensLinks(m->modifiers())) {
            const auto [row, column] = m_view->cellAt(m->position());
            if (linkUnder(row, column))
                return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *m = static_cast<QMouseEvent *>(e);
        if (!m_pendingClick)
            break;
        // Copied out first, because the reset on the next line empties the stored click.
        const auto [at, link] = *m_pendingClick;
        m_pendingClick.reset();
        const QPointF d = m->position() - at;
        // A pointer that moved farther than `clickSlop` was dragging, and nothing opens; 3 right
        // and 4 down count as 5. The release is consumed either way, since the view never saw the
        // press.
        if (std::hypot(d.x(), d.y()) > clickSlop || !m_services.links)
            return true;
        const QUrl url(link.url);
        runFor(this, m_services.links->open(url), lcSessionView(), QStringLiteral("링크 열기 실패: "));
        return true;
    }
    default:
        break;
    }
    return false;
}

// Drag positions arrive in window coordinates at every view that follows the drops, so each has to
// tell whether the point is its own. A hidden or empty view never claims it.
bool SessionView::insideWindowPoint(QPointF windowPoint) const
{
    if (!isVisible() || width() <= 0 || height() <= 0 || !window())
        return false;
    const QPointF local = mapFrom(window(), windowPoint);
    return QRectF(rect()).contains(local);
}

void SessionView::dragEvent(const FileDragEventPtr &event)
{
    if (const auto *move = event->as<FileDragMove>()) {
        const bool inside = insideWindowPoint({move->x, move->y});
        // Repaints only when the drag crosses the view's edge, not on every move.
        if (inside != m_dragOver) {
            m_dragOver = inside;
            showOverlay();
        }
        return;
    }
    if (event->as<FileDragLeave>()) {
        if (m_dragOver) {
            m_dragOver = false;
            showOverlay();
        }
        return;
    }
    const auto *drop = event->as<FileDropped>();
    if (!drop)
        return;
    // The frame goes away wherever the files were dropped, before the checks below can return.
    if (m_dragOver) {
        m_dragOver = false;
        showOverlay();
    }
    if (!insideWindowPoint({drop->x, drop->y}) || drop->paths.isEmpty())
        return;
    // A crafted file name could steer the shell: such a drop types nothing.
    for (const QString &path : drop->paths) {
        // One such name among several refuses the whole drop, so a partial list is never pasted.
        if (PasteRule::hasControlCharacter(path)) {
            qCWarning(lcSessionView) << "놓은 파일 이름에 제어 문자가 있어 붙여넣지 않았어요";
            return;
        }
    }
    // The drop makes this pane the active one and moves the keyboard into its terminal, ready for
    // typing around the paths.
    m_services.workspace.focus(m_pane);
    m_view->setFocus(Qt::OtherFocusReason);
    // Going through `paste()` applies an agent's hold and the confirmation question to dropped
    // paths too.
    paste(PasteRule::shellPaths(drop->paths));
}

} // namespace vt
