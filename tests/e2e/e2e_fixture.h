#pragma once
// One person's run of the built Velmar_Term: a fresh home, the local account service on the
// build's origin, the private keyring and accessibility bus, a virtual display of its own, the
// stand-in browser as xdg-open and a real bash or zsh as the local shell.

#include "e2e/accessible_tree.h"
#include "e2e/desktop.h"
#include "support/local_account_service.h"
#include "support/qt_printers.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vt::e2e {

using namespace std::chrono_literals;

// The built app as a separate process, with the environment a desktop session gives it.
class AppRun
{
public:
    // `browserDir`: the folder whose `xdg-open` the app finds first; empty: the stand-in browser.
    // `extra`: variables set on top of the desktop session's (a session manager's address).
    AppRun(const VirtualDisplay &display, const QString &home, const QString &shell, const QString &browserDir = {},
           const QProcessEnvironment &extra = {});
    ~AppRun();
    AppRun(const AppRun &) = delete;
    AppRun &operator=(const AppRun &) = delete;

    qint64 pid() const { return m_pid; }
    // Its exit code once it ended normally within the time; nullopt when it still runs, -1 when
    // it crashed.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();
    // What it wrote to stdout and stderr (its log lines).
    QString output() const;

private:
    QProcess m_process;
    QString m_logFile;
    qint64 m_pid = 0;
};

class E2eTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the app on this test's display and waits for its window on the accessibility bus.
    void startApp();
    AccessibleApp &ui() { return *m_ui; }
    AppRun &app() { return *m_app; }
    const VirtualDisplay &display() const { return *m_display; }
    test::LocalAccountService &service() { return m_service; }

    // The person's actions.
    void click(const Node &node);
    Node clickNamed(const QString &name, const QString &role = {});
    // The person's first run: signs in through the browser and creates the vault.
    void signIn();
    void createVault();
    // The side navigation's entry of a page ("터미널", "호스트", "설정", "기록", ...).
    void openPage(const QString &label);
    // Opens a local tab from the terminal page's button and waits for its shell.
    void openLocalTab();
    // On the hosts page: opens a new host's editor and types its name, 127.0.0.1, the port and the
    // user into the fields in their order. The caller picks a key if any and saves.
    void fillNewHost(const QString &name, int port, const QString &user);
    // The same, ticked as a development host and saved; returns once its row is listed.
    void saveDevHost(const QString &name, int port, const QString &user);
    // From any page: saves a development host on the hosts page, opens its row and answers its
    // first login.
    void openNewDevHost(const QString &name, int port, const QString &user, const QString &password);
    // Types a command line and Enter into whatever has the keyboard focus.
    void typeLine(const QString &line);
    // A new person's start: signed in with a new vault, on the terminal page with one local tab at
    // its prompt.
    void startAtLocalPrompt();
    // Answers the first login to a saved host in the order the app asks: trusts the server's new
    // key and types the password (the field has the keyboard as its dialog opens).
    void answerFirstLogin(const QString &hostName, const QString &password);

    // The terminal panes on screen, left to right then top to bottom.
    std::vector<Node> terminals();
    // Waits until a pane's text contains `needle`; returns the text.
    QString waitForText(const QString &needle, std::chrono::milliseconds timeout = 60s);

    // Files the shells write (below the home).
    QString homePath(const QString &name) const;
    // The app's database file.
    QString databasePath() const;
    QString readFile(const QString &path) const;
    // Waits until a file exists and its trimmed text is not empty; returns the text.
    QString waitForFile(const QString &path, std::chrono::milliseconds timeout = 60s) const;
    // Adds the app's log to the failure message of the current test.
    void traceApp();

    // Which shell the local tabs run.
    QString m_shell = QStringLiteral("/bin/bash");
    // The vault key's last group as shown while it was created.
    QString m_recoveryKey;
    // The folder whose `xdg-open` the app finds first; empty: the stand-in browser. Set before
    // `startApp`.
    QString m_browserDir;
    // Set on top of the desktop session's variables for the app started next.
    QProcessEnvironment m_extraEnvironment;
    // An `xdg-open` that fails as on a desktop without a browser, for `m_browserDir`.
    QString failingBrowser();

private:
    void lockServicePort();
    void writeShellProfiles();

    int m_lockFd = -1;
    test::LocalAccountService m_service;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<AppRun> m_app;
    std::unique_ptr<AccessibleApp> m_ui;
};

} // namespace vt::e2e
