/*
 * Runs the built app as a person would and drives it through its accessible tree and X input.
 * SetUp prepares the account service, the private bus, an emptied keyring, a temporary home and a
 * virtual display; it does not start the app. startApp then makes an AppRun, a process with a
 * built-up environment, and an AccessibleApp that reads its widgets by pid. The helpers mostly
 * wait for a node, then click its centre or type at the keyboard focus, so they must run in the
 * order the screens appear. The home outlives an app run, so a second startApp in a test meets the
 * first one's files.
 */
#include "e2e/e2e_fixture.h"

#include "domain/build_config.h"
#include "e2e/own_loopback.h"
#include "support/private_keyring.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vt::e2e {
namespace e2e_fixture {

// Runs in the child between fork and exec. The setting survives the exec, so it also holds for an
// app that a wrapper execs, and the app cannot outlive a test program that crashes.
void endWithTest()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// True also for an empty text, since a write of 0 bytes is not an error; only a failed open or
// write gives false.
bool writeText(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// The shells tell their pid when they start and their size on every SIGWINCH, into files of the home.
const char *kProfile = R"sh(PS1='$ '
echo "$$" >> "$HOME/shells"
trap 'echo "$$ $(stty size)" >> "$HOME/winch"' WINCH
)sh";

// The source folder (for the stand-in browser).
QString sourceDir()
{
    // Empty when the variable is unset; the browser folder then becomes "/scripts/dev-browser", at
    // the root of the file system.
    return qEnvironmentVariable("VT_TEST_SOURCE_DIR");
}

} // namespace e2e_fixture

using namespace e2e_fixture;

AppRun::AppRun(const VirtualDisplay &display, const QString &home, const QString &shell, const QString &browserDir,
               const QProcessEnvironment &extra)
{
    const QProcessEnvironment outer = QProcessEnvironment::systemEnvironment();
    // Starts empty instead of as a copy of the outer environment, so the person's own desktop
    // settings do not leak into the app. A variable the app needs has to be named here or come in
    // `extra`.
    QProcessEnvironment env;
    // The sanitizers' options reach an instrumented app as they reach the tests.
    for (const char *name : {"USER", "LOGNAME", "TZ", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (outer.contains(QLatin1String(name)))
            env.insert(QLatin1String(name), outer.value(QLatin1String(name)));
    }
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/.run"));
    env.insert(QStringLiteral("DISPLAY"), display.name());
    // The first call in the process starts the bus and its launcher; later calls return the same
    // address.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktopBus());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ko_KR.UTF-8"));
    env.insert(QStringLiteral("SHELL"), shell);
    // The stand-in browser completes the sign-in against the local account service.
    const QString browser = browserDir.isEmpty() ? sourceDir() + QStringLiteral("/scripts/dev-browser") : browserDir;
    // The browser folder comes first, so its programs win over the system's ones of the same name.
    // failingBrowser() relies on this for its own xdg-open.
    env.insert(QStringLiteral("PATH"), browser + QStringLiteral(":/usr/local/bin:/usr/bin:/bin"));
    // Inserted last, so that a test can replace any variable set above, PATH and HOME included.
    env.insert(extra);
    QDir().mkpath(home + QStringLiteral("/.run"));
    // XDG_RUNTIME_DIR is meant to be open to its owner only, and programs may refuse or warn about
    // a folder with wider permissions.
    QFile::setPermissions(home + QStringLiteral("/.run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Beside the home, not in it, so the log does not show up among the app's files. The time in
    // the name gives a restarted app a log of its own.
    m_logFile = home + QStringLiteral("/../app-%1.log").arg(QDateTime::currentMSecsSinceEpoch());
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(home);
    m_process.setStandardOutputFile(m_logFile, QIODevice::Append);
    // Both streams open the same file, and appending keeps one from writing over the other.
    m_process.setStandardErrorFile(m_logFile, QIODevice::Append);
    m_process.setChildProcessModifier(&endWithTest);
    // VT_E2E_APP in the environment runs another build of the app (a benchmark's "before").
    // VT_E2E_APP_WRAPPER goes before it (words split at spaces), e.g. `env LD_PRELOAD=...` for a
    // heap profiler; it must exec the app, whose pid the tests follow.
    const QString program = qEnvironmentVariable("VT_E2E_APP", QStringLiteral(VT_E2E_APP));
    QStringList wrapper = qEnvironmentVariable("VT_E2E_APP_WRAPPER").split(u' ', Qt::SkipEmptyParts);
    if (wrapper.isEmpty())
        m_process.start(program, {});
    else
        m_process.start(wrapper.takeFirst(), wrapper << program);
    if (!m_process.waitForStarted(60000))
        fail(QStringLiteral("Velmar_Term did not start: ") + m_process.errorString());
    // Kept because QProcess reports 0 as the pid once the process has ended.
    m_pid = m_process.processId();
}

AppRun::~AppRun()
{
    // Killed without a chance to save or ask, then waited for, so that the process is gone before
    // a next run starts on the same home.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
}

// Empty while the app still runs after the timeout, its exit code after a normal end, and -1 when
// a signal ended it. The state is checked first because waitForFinished() also returns false for a
// process that has already ended.
std::optional<int> AppRun::waitForExit(std::chrono::milliseconds timeout)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(int(timeout.count())))
        return std::nullopt;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

// state() alone can be out of date, as QProcess learns of the child's end only when it handles
// events. waitForFinished(0) lets it do so without an event loop and without waiting.
bool AppRun::running()
{
    return m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(0);
}

QString AppRun::output() const
{
    QFile f(m_logFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void E2eTest::SetUp()
{
    const QUrl origin(QString::fromLatin1(buildconfig::accountOrigin));
    if (QString::fromLatin1(buildconfig::authOrigin) != origin.toString() || origin.scheme() != QLatin1String("http")
        || origin.host() != QLatin1String("127.0.0.1") || origin.port() <= 0) {
        GTEST_SKIP() << "the app is built against " << buildconfig::accountOrigin
                     << ", not the local account service (VT_ACCOUNT_ORIGIN and VT_AUTH_ORIGIN)";
    }
    if (!onOwnLoopback())
        lockServicePort();
    // An ASSERT in lockServicePort() returns from that function only, so its failure has to be
    // looked for here.
    if (HasFatalFailure())
        return;
    // The service's listener shares its port with another one instead of failing: ask first.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(origin.port()));
    ASSERT_FALSE(probe.waitForConnected(2000))
        << "something else (scripts/run's velmar-account-dev?) listens on " << buildconfig::accountOrigin
        << ", the origin the app is built with; end it or run the tests as root (a network of their own)";
    ASSERT_TRUE(m_service.start(origin.port()))
        << "the local account service cannot listen on " << buildconfig::accountOrigin
        << ": something else (scripts/run?) holds the port";
    desktopBus();
    // The keyring outlives each test (one per test program): no earlier person's session.
    test::PrivateKeyring::shared().clear();
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vt-e2e-XXXXXX"));
    ASSERT_TRUE(m_dir->isValid());
    m_home = m_dir->filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(m_home + QStringLiteral("/.local/share")));
    writeShellProfiles();
    m_display = std::make_unique<VirtualDisplay>();
}

// Also runs after a skipped or failed SetUp, so the pointers may be null and the lock may not have
// been taken. The log is read while the app object still exists, and the app ends before its
// display and the service do.
void E2eTest::TearDown()
{
    if (HasFailure() && m_app)
        traceApp();
    m_ui.reset();
    m_app.reset();
    m_display.reset();
    m_service.stop();
    // Closing the descriptor gives up the lock, which lets the next waiting run go on.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

// Holds an exclusive lock on a file named after the port until TearDown; port 8080 would give
// /tmp/velmar-term-e2e-8080.lock. O_CLOEXEC matters: a child that inherited the descriptor would
// keep the lock after the test closed it. The file stays behind, since removing it could let two
// runs lock two different files of the same name.
void E2eTest::lockServicePort()
{
    // The app's origin is fixed when it is built, so every run of these tests on this machine's
    // loopback (other checkouts too) needs the same port: one at a time.
    const QByteArray path = QStringLiteral("/tmp/velmar-term-e2e-%1.lock")
                                .arg(QUrl(QString::fromLatin1(buildconfig::accountOrigin)).port())
                                .toLocal8Bit();
    // Read only: flock needs no more, and another user's file can be read.
    m_lockFd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(m_lockFd, 0) << "cannot open " << path.constData();
    // Tried without blocking and repeated, so that the limit of 10 minutes can take effect; a
    // blocking flock would wait without end.
    ASSERT_TRUE(waitUntil([&] { return ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0; }, 10min))
        << "another run of the end-to-end tests kept " << path.constData() << " for 10 minutes";
}

// Covers a bash login shell and an interactive zsh. openLocalTab() counts the lines this profile
// adds to `shells`, so a shell that reads neither file would look as if it never started.
void E2eTest::writeShellProfiles()
{
    for (const char *name : {".bash_profile", ".zshrc"})
        ASSERT_TRUE(writeText(m_home + QLatin1Char('/') + QLatin1String(name), QString::fromLatin1(kProfile)));
}

void E2eTest::startApp()
{
    // The accessibility bus is the test's instrument: an app that runs but never joined it (seen
    // once or twice in a full parallel run, at its busiest start) is started once more. An app that
    // ended, or a window that never shows on a bus the app did join, fails at once.
    for (int attempt = 1;; ++attempt) {
        // The reader goes before the process it reads, here as in TearDown.
        m_ui.reset();
        m_app.reset(); // ended before the next starts, or the next would hand over to it
        m_app = std::make_unique<AppRun>(*m_display, m_home, m_shell, m_browserDir, m_extraEnvironment);
        m_ui = std::make_unique<AccessibleApp>(m_app->pid());
        try {
            m_ui->waitFor(QStringLiteral("the main window"), named(QStringLiteral("Velmar 터미널"), QStringLiteral("frame")));
            break;
        } catch (const std::exception &) {
            // A root means the app is on the bus, so the window itself is what is missing and a
            // restart would hide that. The second attempt's error is always passed on.
            if (attempt > 1 || !m_app->running() || m_ui->root())
                throw;
            std::fprintf(stderr, "the app never joined the accessibility bus; starting it again\n");
        }
    }
    // The desktop gives a new window the keyboard.
    m_display->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_display->windowOf(m_app->pid())});
}

void E2eTest::click(const Node &node)
{
    // Screen coordinates as read now: a node that moves after this is missed, and whatever covers
    // the spot gets the click.
    const QRect r = node.extents();
    if (r.isEmpty())
        fail(QStringLiteral("%1 has no place on screen").arg(node.describe()));
    m_display->click(r.center());
}

// Waits until the node is enabled, as a click on a disabled button would be lost. An empty role
// accepts any role.
Node E2eTest::clickNamed(const QString &name, const QString &role)
{
    Node node = m_ui->waitFor(name, [&](const Node &n) {
        return n.name() == name && (role.isEmpty() || n.role() == role) && n.enabled();
    });
    click(node);
    return node;
}

void E2eTest::signIn()
{
    clickNamed(QStringLiteral("브라우저로 로그인"), QStringLiteral("push button"));
}

void E2eTest::createVault()
{
    // The new key as the screen shows it: groups of four, the last one typed back.
    static const QRegularExpression keyShape(QStringLiteral("^[0-9A-Z]{4}(-[0-9A-Z]{4}){3,}$"));
    // The label may break the key over lines, so a line break counts as a dash:
    // "AB12-CD34\nEF56-GH78" is read as four groups, the fewest the pattern accepts. The copy is
    // needed because replace() changes the string in place.
    const Node key = m_ui->waitFor(QStringLiteral("the new recovery key"), [](const Node &n) {
        return n.role() == QLatin1String("label")
               && keyShape.match(QString(n.name()).replace(QLatin1Char('\n'), QLatin1Char('-'))).hasMatch();
    });
    m_recoveryKey = key.name().replace(QLatin1Char('\n'), QLatin1Char('-'));
    clickNamed(QStringLiteral("파일로 저장"), QStringLiteral("push button"));
    m_ui->waitFor(QStringLiteral("the save dialog"), named(QStringLiteral("다른 이름으로 저장"), QStringLiteral("dialog")));
    // The dialog offers a file in the home; Enter keeps it there.
    m_display->key(QStringLiteral("Return"));
    // The next click goes to a place on the screen, which the dialog could still cover.
    m_ui->waitGone(QStringLiteral("the save dialog"), named(QStringLiteral("다른 이름으로 저장"), QStringLiteral("dialog")));
    clickNamed(QStringLiteral("보관했어요"), QStringLiteral("push button"));
    // Typed keys go to whatever has the focus, so typing earlier could lose the first characters.
    m_ui->waitFor(QStringLiteral("the focused last-group field"),
                  [](const Node &n) { return n.role() == QLatin1String("text") && n.focused(); });
    m_display->type(m_recoveryKey.right(4));
    m_display->key(QStringLiteral("Return"));
    m_ui->waitFor(QStringLiteral("the app shell's side navigation"), named(QStringLiteral("터미널"), QStringLiteral("check box")));
}

void E2eTest::openPage(const QString &label)
{
    clickNamed(label, QStringLiteral("check box"));
    m_ui->waitFor(label + QStringLiteral(" chosen"),
                  [&](const Node &n) { return n.name() == label && n.role() == QLatin1String("check box") && n.checked(); });
}

// Counts the shells that have started before the click and waits for one more, so with one tab
// open it waits for the second line. A missing file reads as empty and counts as 0.
void E2eTest::openLocalTab()
{
    const int shells = readFile(homePath(QStringLiteral("shells"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    clickNamed(QStringLiteral("이 기기 터미널 열기"), QStringLiteral("push button"));
    if (!waitUntil([&] {
            return readFile(homePath(QStringLiteral("shells"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() > shells;
        }, 60s)) {
        fail(QStringLiteral("no shell started for the new local tab"));
    }
}

// The "$" waited for is the prompt that the written profile sets.
void E2eTest::startAtLocalPrompt()
{
    startApp();
    signIn();
    createVault();
    openPage(QStringLiteral("터미널"));
    openLocalTab();
    waitForText(QStringLiteral("$"));
}

// The key question and the password question may come in either order, and each is answered once.
// Both have to appear: for a host whose key is already trusted, the wait would fail.
void E2eTest::answerFirstLogin(const QString &hostName, const QString &password)
{
    const Match trust = named(hostName + QStringLiteral(" — 처음 보는 서버예요"));
    const Match asked = named(hostName + QStringLiteral(" 비밀번호"));
    bool trusted = false;
    bool typed = false;
    while (!trusted || !typed) {
        ui().waitFor(QStringLiteral("the server's key or the password question"),
                     [&](const Node &n) { return (!trusted && trust(n)) || (!typed && asked(n)); });
        // When both show, the key goes first, because the password is typed at the keyboard focus.
        if (!trusted && ui().find(trust)) {
            clickNamed(QStringLiteral("신뢰하고 연결"), QStringLiteral("push button"));
            ui().waitGone(QStringLiteral("the server's key"), trust);
            trusted = true;
        } else {
            typeLine(password);
            ui().waitGone(QStringLiteral("the password question (typing and Enter went nowhere)"), asked, 30s);
            typed = true;
        }
    }
}

// Moves by Tab and so depends on the fields' order: name, address, port, user. The editor is left
// open and unsaved.
void E2eTest::fillNewHost(const QString &name, int port, const QString &user)
{
    clickNamed(QStringLiteral("호스트"), QStringLiteral("push button"));
    m_ui->waitFor(QStringLiteral("the host editor"), named(QStringLiteral("새 호스트")));
    m_ui->waitFor(QStringLiteral("the name field focused"),
                  [](const Node &n) { return n.role() == QLatin1String("text") && n.focused(); });
    m_display->type(name);
    m_display->key(QStringLiteral("Tab"));
    m_display->type(QStringLiteral("127.0.0.1"));
    m_display->key(QStringLiteral("Tab"));
    // Selects what the port field already holds, so that typing replaces it instead of adding to
    // it.
    m_display->key(QStringLiteral("ctrl+a"));
    m_display->type(QString::number(port));
    m_display->key(QStringLiteral("Tab"));
    m_display->type(user);
}

void E2eTest::saveDevHost(const QString &name, int port, const QString &user)
{
    fillNewHost(name, port, user);
    clickNamed(QStringLiteral("개발"), QStringLiteral("check box"));
    clickNamed(QStringLiteral("저장"), QStringLiteral("push button"));
    m_ui->waitFor(QStringLiteral("the saved host's row"), named(name));
}

// For a server this home has not met before, since answerFirstLogin() expects the question about
// its key.
void E2eTest::openNewDevHost(const QString &name, int port, const QString &user, const QString &password)
{
    openPage(QStringLiteral("호스트"));
    saveDevHost(name, port, user);
    const Node row = m_ui->waitFor(QStringLiteral("the saved host's row"), named(name));
    m_display->doubleClick(row.centre());
    answerFirstLogin(name, password);
}

// Goes to the pane or field that has the keyboard; nothing here chooses one.
void E2eTest::typeLine(const QString &line)
{
    m_display->type(line);
    m_display->key(QStringLiteral("Return"));
}

// Ordered by left edge, then by top edge: panes at (0,0), (800,0) and (0,500) come out as (0,0),
// (0,500), (800,0). Tests can therefore index them by place.
std::vector<Node> E2eTest::terminals()
{
    std::vector<Node> all = m_ui->findAll(withRole(QStringLiteral("terminal")));
    std::vector<std::pair<QRect, Node>> placed;
    // Each place is read once, so the sort compares fixed values even if the layout changes
    // meanwhile.
    for (Node &n : all)
        placed.emplace_back(n.extents(), n);
    std::sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) {
        return a.first.x() != b.first.x() ? a.first.x() < b.first.x() : a.first.y() < b.first.y();
    });
    std::vector<Node> out;
    for (auto &[r, n] : placed)
        out.push_back(n);
    return out;
}

// Returns the whole text of the first pane, in the order of terminals(), that contains `needle`.
// An echoed command line counts as well as its output.
QString E2eTest::waitForText(const QString &needle, std::chrono::milliseconds timeout)
{
    QString found;
    const bool seen = waitUntil(
        [&] {
            for (const Node &t : terminals()) {
                const QString text = t.text().value_or(QString());
                if (text.contains(needle)) {
                    found = text;
                    return true;
                }
            }
            return false;
        },
        timeout);
    if (!seen) {
        QString shown;
        // Read again after the timeout, so the message shows the panes as they are now, which may
        // differ from the last try.
        for (const Node &t : terminals())
            shown += QStringLiteral("--- pane\n") + t.text().value_or(QStringLiteral("(no text)")) + QLatin1Char('\n');
        fail(QStringLiteral("no pane shows \"%1\"; the panes:\n%2").arg(needle, shown));
    }
    return found;
}

QString E2eTest::homePath(const QString &name) const
{
    return m_home + QLatin1Char('/') + name;
}

// Lies under the XDG_DATA_HOME that AppRun sets; the two have to change together.
QString E2eTest::databasePath() const
{
    return m_home + QStringLiteral("/.local/share/velmar-term/velmar_term.sqlite");
}

// Gives an empty string for a missing file too; openLocalTab() and waitForFile() rely on that
// while polling.
QString E2eTest::readFile(const QString &path) const
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Waits for content, not for the file: a shell's `>` creates the file before the command writes to
// it. Text of white space only counts as nothing.
QString E2eTest::waitForFile(const QString &path, std::chrono::milliseconds timeout) const
{
    QString text;
    if (!waitUntil([&] { return !(text = readFile(path).trimmed()).isEmpty(); }, timeout))
        fail(QStringLiteral("nothing was written to ") + path);
    return text;
}

// Returns a folder to pass as AppRun's `browserDir`; it has an effect only on an app started
// afterwards.
QString E2eTest::failingBrowser()
{
    // xdg-open's own answer when no browser is set up: status 3, "no method available".
    const QString dir = m_dir->filePath(QStringLiteral("no-browser"));
    QDir().mkpath(dir);
    const QString script = dir + QStringLiteral("/xdg-open");
    if (!writeText(script, QStringLiteral("#!/bin/sh\necho 'xdg-open: no method available for opening' \"$1\" >&2\nexit 3\n"))
        || !QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        fail(QStringLiteral("cannot write ") + script);
    return dir;
}

void E2eTest::traceApp()
{
    // The log of the current run only; an app that startApp() replaced wrote to another file.
    QString tail = m_app->output();
    if (tail.size() > 6000)
        tail = tail.right(6000);
    ADD_FAILURE() << "the app's own log (its end):\n" << tail.toStdString();
}

} // namespace vt::e2e
