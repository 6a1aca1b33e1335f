/*
 * Checks that a second start of the program hands its links to the instance already running and
 * then exits. Most tests launch the real program as a child while this process plays the running
 * side, with an engine, a window and a claimed instance. Links go from the child to the instance
 * and on to the window, which holds them until the app side is ready; one test follows a link as
 * far as the page it opens. The last two tests use the claim on a folder and the filter for
 * arguments on their own.
 */
#include "runner/single_instance.h"

#include "app/core/services.h"
#include "app/shell/routes.h"
#include "app/shell/shell_state.h"
#include "engine/engine.h"
#include "features/shell/placeholder_page.h"
#include "features/shell/velmar_term_app.h"
#include "platform/runner/runner_deep_links.h"
#include "runner/main_window.h"
#include "support/app_instance.h"
#include "support/async.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

QString runnerProgram()
{
#ifdef VT_RUNNER_PROGRAM
    return QStringLiteral(VT_RUNNER_PROGRAM);
#else
    return qEnvironmentVariable("VT_TEST_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/runner/Velmar_Term");
#endif
}

// Starts a second Velmar_Term with `args` and waits for it to end; returns its exit code.
int secondLaunch(const QStringList &args)
{
    // The negative results stay clear of real exit codes, which are never below 0: -1 means not
    // started within 10 seconds, -2 still running when the wait gave up, -3 ended by a crash.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(runnerProgram(), args);
    if (!p.waitForStarted(10000))
        return -1;
    // The running side (this process) must keep serving its socket while the launch waits.
    if (!test::spinUntil([&] { return p.state() == QProcess::NotRunning; }))
        return -2;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

// The running app as main() wires it: the window, and the instance that hands launches to it.
struct RunningApp {
    // The order of these members matters. The window is built on the engine, and destruction runs
    // in reverse, so the instance and the window are gone before the engine.
    Engine engine;
    MainWindow window{engine};
    // The launched program is told of no folder, so both sides can meet only in the default one.
    SingleInstance instance{SingleInstance::defaultRunDir()};
    bool claimed = false;

    RunningApp()
    {
        window.setUp();
        claimed = instance.claim();
        // The window is the context object, so the connection ends with it. An empty list means a
        // plain second start, which only brings the window back.
        QObject::connect(&instance, &SingleInstance::activated, &window, [this](const QStringList &links) {
            if (links.isEmpty())
                window.reopen();
            else
                window.openUrls(links);
        });
    }
};

// The app is a member, so it is built and has tried its claim before SetUp() runs, even when the
// test is then skipped.
class SecondLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(runnerProgram()).isExecutable())
            GTEST_SKIP() << "Velmar_Term is not built";
        ASSERT_TRUE(app.claimed);
        ASSERT_TRUE(app.instance.isListening());
    }
    RunningApp app;
};

TEST_F(SecondLaunch, WithoutALinkBringsTheHiddenWindowBackAndExits)
{
    // Shown once and then hidden, so the launch has to bring back an existing window rather than
    // show a new one.
    app.window.show();
    app.window.hide();
    EXPECT_EQ(secondLaunch({}), 0);
    EXPECT_TRUE(app.window.isVisible());
}

TEST_F(SecondLaunch, HandsLinksOverHeldUntilReadyThenAsTheyCome)
{
    // Two launches before the app is ready: held, in order.
    EXPECT_EQ(secondLaunch({QStringLiteral("velmar-term://work/wr-1a2b3c4d")}), 0);
    EXPECT_EQ(secondLaunch({QStringLiteral("velmar-term://work/wr-5e6f7a8b"), QStringLiteral("--not-a-link")}), 0);
    // Two entries and not three: the argument that is not a link was dropped on the way.
    EXPECT_EQ(app.window.pendingLinks(),
              (QStringList{QStringLiteral("velmar-term://work/wr-1a2b3c4d"),
                                          QStringLiteral("velmar-term://work/wr-5e6f7a8b")}));

    // Up to here nothing on the app side has asked for links, which is why both are still pending.
    RunnerDeepLinks links(app.engine.messenger());
    QStringList received;
    QObject listener;
    links.links().listen(&listener, [&received](const QUrl &u) { received << u.toString(); });
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));

    // Hidden again so that the last check shows that a link sent straight on also brings the
    // window forward.
    app.window.hide();
    EXPECT_EQ(secondLaunch({QStringLiteral("velmar-term://host/h-9")}), 0);
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 3; }));
    // Extra turns of the loop give a link delivered twice the time to show up before the exact
    // list is compared.
    test::drainEvents(20);
    EXPECT_EQ(received, (QStringList{QStringLiteral("velmar-term://work/wr-1a2b3c4d"),
                                                    QStringLiteral("velmar-term://work/wr-5e6f7a8b"),
                                                                   QStringLiteral("velmar-term://host/h-9")}));
    EXPECT_TRUE(app.window.isVisible());
}

TEST_F(SecondLaunch, ALinkStartedAgainOpensItsPageInTheSignedInApp)
{
    // The app as it runs: signed in with the vault open, its root view in the runner's window.
    test::LocalAccountService service;
    ASSERT_TRUE(service.start());
    test::FakeBrowser browser;
    test::FakeClock clock;
    test::AppInstance signedIn(service, browser, clock);
    signedIn.signIn();
    signedIn.createVault();
    ShellState state;
    // Uses the messenger of the engine that the window belongs to, so a link from the second
    // launch reaches the services given to the root view.
    RunnerDeepLinks links(app.engine.messenger());
    Services services;
    services.provide<DeepLinks>(QStringLiteral("DeepLinks"), &links, ProvisionForm::value, true);
    services.provide<AuthSession>(QStringLiteral("AuthSession"), signedIn.auth.get(), ProvisionForm::changeNotifying);
    services.provide<VaultSession>(QStringLiteral("VaultSession"), signedIn.vault.get(),
                                                  ProvisionForm::changeNotifying);
    services.provide<AppSettings>(QStringLiteral("AppSettings"), signedIn.settings.get(),
                                                 ProvisionForm::changeNotifying);
    services.provide<ShellState>(QStringLiteral("ShellState"), &state, ProvisionForm::changeNotifying);
    auto *root = new VelmarTermApp(services);
    app.engine.setRootWidget(root);
    app.window.show();
    // Waits for the start page first, so that the change of location after the launch can be put
    // down to the link.
    ASSERT_TRUE(test::spinUntil([&] { return locationText(root->location()) == QLatin1String("/terminal"); }));

    EXPECT_EQ(secondLaunch({QStringLiteral("velmar-term://host/0f8e")}), 0);
    ASSERT_TRUE(test::spinUntil([&] { return locationText(root->location()) == QLatin1String("/hosts?host=0f8e"); }));
    auto *page = qobject_cast<PlaceholderPage *>(root->currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->locationLines(), (QStringList{QStringLiteral("/hosts?host=0f8e"), QStringLiteral("host = 0f8e")}));

    // An invalid link changes nothing.
    EXPECT_EQ(secondLaunch({QStringLiteral("velmar-term://hosts/x")}), 0);
    test::drainEvents(50);
    EXPECT_EQ(locationText(root->location()), QStringLiteral("/hosts?host=0f8e"));
    // The same page object is still there, so the refused link did not even rebuild the page.
    EXPECT_EQ(root->currentPage(), page);
    // The root view goes before the services it borrows.
    app.engine.setRootWidget(nullptr);
    test::drainEvents(5);
}

TEST(SingleInstance, OneHolderAtATimeAndALeftoverSocketDoesNotBlockTheNext)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString dir = base.filePath(QStringLiteral("run"));
    {
        // Leaving this block destroys the first holder, which frees the folder for the claim
        // further down.
        SingleInstance first(dir);
        ASSERT_TRUE(first.claim());
        EXPECT_TRUE(first.isListening());
        // The folder did not exist before, so its permissions come from the claiming side. Read
        // and write must be off for the group and for others.
        EXPECT_EQ(QFileInfo(dir).permissions()
                      & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        // The rival lives in the same process, so the exclusion has to hold between two objects
        // and not just between two processes.
        SingleInstance second(dir);
        EXPECT_FALSE(second.claim());
    }
    // A socket file left by a process that ended is replaced.
    QFile leftover(dir + QStringLiteral("/instance.sock"));
    // If the first holder removed its socket, a plain file of that name takes its place, so the
    // next claim finds something in the way in either case.
    if (!leftover.exists()) {
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.close();
    }
    SingleInstance again(dir);
    EXPECT_TRUE(again.claim());
    EXPECT_TRUE(again.isListening());
}

// The scheme is matched without regard to case and the argument is passed on as written.
// "velmar-term:" with nothing behind it still counts, while options, plain paths and other schemes
// are dropped.
TEST(SingleInstance, OnlyLinksOfTheAppsSchemeCountAsLinks)
{
    const QStringList args{
        QStringLiteral("velmar-term://work/wr-1"), QStringLiteral("-platform"),
                                                                  QStringLiteral("https://example.com"),     QStringLiteral("Velmar-Term://settings"),
                                                                                                                            QStringLiteral("/home/me/file"),           QStringLiteral("velmar-term:")};
    EXPECT_EQ(appLinksFromArguments(args),
              (QStringList{QStringLiteral("velmar-term://work/wr-1"), QStringLiteral("Velmar-Term://settings"),
                                                                                     QStringLiteral("velmar-term:")}));
}

} // namespace
} // namespace vt
