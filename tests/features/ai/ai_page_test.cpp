// The AI page over a real hub (its pairings in a real SQLite file), real settings in a JSON file,
// the real tool set's resources and a work board on a fake clock.
#include "features/ai/ai_page.h"

#include "../../ui/kit_fixture.h"
#include "app/agents/work_board.h"
#include "app/core/services.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/settings/app_settings.h"
#include "data/local/json_settings_store.h"
#include "data/local/local_database.h"
#include "data/local/sql_paired_ai_store.h"
#include "features/ai/ai_setup_tabs.h"
#include "features/ai/connected_tab.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/pinned_zone.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/length_limit.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_sub_tab.h"
#include "ui/kit/term_text_area.h"
#include "ui/kit/term_text_input.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vt::ai_page_test {
namespace {

// Decodes the literal as UTF-8, so Korean labels and emoji compare equal to what the widgets hold.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The runner's end: the test opens connections and sends lines; closes are recorded.
class LoopTransport : public McpTransport
{
public:
    QCoro::Task<McpTransportStart> start() override
    {
        // An error does not withhold the helper path: both are reported together, which is how the
        // guide can show a start error above a usable snippet. The values are copied here, so a
        // test sets `error` before it starts the hub.
        McpTransportStart started{error, helperPath, QStringLiteral("/tmp/mcp.sock")};
        co_return started;
    }
    void send(qint64, const QString &) override {}
    // Only notes the id and emits nothing back, so a row that changes after a disconnect does so
    // through the hub's own bookkeeping.
    void close(qint64 id) override { closed << id; }
    void handled(qint64) override {}
    void open(qint64 id, const QString &exe)
    {
        ExecInfo info;
        info.path = exe;
        // A made-up hash: one digit, the path's length modulo 10, repeated 64 times.
        // "/usr/local/bin/claude" has 21 characters and gives 64 ones. The same path therefore
        // gives the same hash on each connection, which lets a returning client be recognised.
        info.sha256 = QString(64, QLatin1Char('0' + char(exe.size() % 10)));
        Q_EMIT received(McpOpened{id, McpPeer{true, info}});
    }
    // Gives the client's name in the message's metadata. The connection must have been opened
    // under the same id before.
    void hello(qint64 id, const QString &name)
    {
        const Json message{{"jsonrpc", "2.0"},
                           {"method", "notifications/initialized"},
                           {"params", {{"_meta", {{"io.modelcontextprotocol/clientInfo", {{"name", toStd(name)}}}}}}}};
        Q_EMIT received(McpLine{id, dumpJsonText(message)});
    }

    QString helperPath = QStringLiteral("/opt/velmar/velmar-term-mcp");
    std::optional<QString> error;
    QList<qint64> closed;
};

// Answers each question as told; a held question waits for its connection to end.
class HeldPrompt : public PairingPrompt
{
public:
    enum class Answer { allow, deny, hold };
    QCoro::Task<bool> ask(QString clientName, std::shared_ptr<const Completer<void>> closed, ExecInfo) override
    {
        // Noted before any answer, so the length of `asked` counts the questions put, held ones
        // included.
        asked << clientName;
        if (answer == Answer::hold) {
            // Shared with the test, which can then see that ending the connection completes it.
            // The question resumes only at that point and counts as refused.
            held = closed;
            auto waiting = closed->wait();
            co_await waiting;
            co_return false;
        }
        co_return answer == Answer::allow;
    }
    Answer answer = Answer::allow;
    QStringList asked;
    std::shared_ptr<const Completer<void>> held;
};

// The real tool set's texts, with session counts set by the test (the sessions are not here).
class CountingTools : public McpTools
{
public:
    using McpTools::McpTools;
    // An id the test never set gives 0, the default of QMap::value.
    int mySessionCount(const QString &aiId) const override { return sessions.value(aiId); }
    QMap<QString, int> sessions;
};

// Builds the page's whole surroundings as members. They are destroyed in reverse order, so each
// stands after what it refers to: the database after its directory, the hub after its transport
// and store, the context after the services. SetUp fills in what needs awaiting; a test then pairs
// clients if it needs any, opens the page and acts on its rows.
class AiPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each await runs its step to the end, so every test begins with an open database and
        // loaded settings.
        test::await(db.open());
        settingsStore = std::make_unique<JsonSettingsStore>(dir.filePath(QStringLiteral("settings.json")));
        settings = std::make_unique<AppSettings>(*settingsStore);
        test::await(settings->load());
        // The hub gets plain pointers to members of this fixture; it owns none of them.
        hub.prompt = &prompt;
        hub.tools = &tools;
        hub.clock = &clock;
        services.provide<AppSettings>(QStringLiteral("AppSettings"), settings.get(), ProvisionForm::changeNotifying);
        services.provide<McpHub>(QStringLiteral("McpHub"), &hub, ProvisionForm::changeNotifying);
        services.provide<WorkBoard>(QStringLiteral("WorkBoard"), &work, ProvisionForm::changeNotifying, true);
    }
    void TearDown() override
    {
        // The page goes while the settings, hub and board it shows still exist. Deleting it also
        // takes it out of its parent window and clears the QPointer, so the host does not delete
        // it again; with no page this deletes null, which does nothing.
        delete page.data();
        test::drainEvents(3);
        // Lets a running save finish before the temporary directory disappears with the fixture.
        test::await(settings->pendingSave());
    }

    // Kept out of SetUp so that a test can look at the page before the transport has started.
    void startHub() { test::await(hub.start()); }
    // Starts the hub and lets one client in as connection 1, remembered by its executable.
    bool pairClaude(const QString &name)
    {
        // Call this at most once a test, since it starts the hub, and with the prompt still set to
        // allow.
        startHub();
        transport.open(1, QStringLiteral("/usr/local/bin/claude"));
        transport.hello(1, name);
        // The pairing is stored asynchronously, hence the spin; false means it never appeared.
        return test::spinUntil([&] { return hub.paired().size() == 1; });
    }

    // Shows a new page in a new host window. A page left from an earlier call would go down with
    // the old host, so callers that open twice delete it first.
    AiPage *open(std::optional<AiTab> tab = std::nullopt, Brightness look = Brightness::light)
    {
        themed = std::make_unique<test::ThemedHost>(look, QSize(1280, 800));
        page = new AiPage(context, tab, &themed->window);
        auto *layout = new QVBoxLayout(&themed->window);
        // Without margins the page fills the whole 1280 by 800 window, the size the snapshots are
        // taken at.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        themed->show();
        test::drainEvents(5);
        return page;
    }
    // Searches below the page only and returns null when no child has both the type and the object
    // name. Dialogs are looked up from the window instead, by dialog().
    template<typename T>
    T *find(const char *name) const
    {
        return page->findChild<T *>(QString::fromLatin1(name));
    }
    ConnectedTab *connected() const { return page->findChild<ConnectedTab *>(); }
    // Texts of the widget named `name` in each shown row.
    QStringList column(const char *name) const
    {
        QStringList out;
        for (QWidget *row : connected()->rowViews()) {
            auto *cell = row->findChild<StyledText *>(QString::fromLatin1(name));
            // A row without such a cell adds an empty string, so positions in the list still match
            // the row numbers.
            out << (cell ? cell->text() : QString());
        }
        return out;
    }
    // The button labels of one row, in child order; the row must be on screen.
    QStringList actions(int row) const
    {
        QStringList out;
        for (TermButton *b : connected()->rowViews().value(row)->findChildren<TermButton *>())
            out << b->label();
        return out;
    }
    // Takes the button's object name, not its label. A failed ASSERT leaves only this helper, so
    // the test goes on to its next check.
    void press(int row, const char *action)
    {
        auto *button = connected()->rowViews().value(row)->findChild<TermButton *>(QString::fromLatin1(action));
        ASSERT_TRUE(button) << action;
        button->click();
        settle();
    }
    // Runs queued work and the deletion of rebuilt rows.
    static void settle()
    {
        test::drainEvents(10);
        // Qt keeps objects given to deleteLater until control returns to an outer event loop,
        // which a test body does not do. Sending the deletions by hand keeps replaced rows out of
        // later findChild calls.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Types `text` as one key press carrying it, as an emoji keyboard does.
    static void typeText(QWidget *target, const QString &text)
    {
        // QTest::keyClicks sends the characters one by one and so could not bring the two UTF-16
        // units of an emoji in a single event.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }
    TermDialog *dialog() const
    {
        // A closed route can still be a child of the window, so it is skipped. The result is null
        // when no route is open.
        for (DialogRoute *route : themed->window.findChildren<DialogRoute *>())
            if (!route->isClosed())
                return qobject_cast<TermDialog *>(route->dialog());
        return nullptr;
    }
    void pressAction(const QString &label)
    {
        TermDialog *shown = dialog();
        ASSERT_TRUE(shown);
        for (TermButton *b : shown->actionRow()->findChildren<TermButton *>()) {
            if (b->label() == label) {
                b->click();
                test::drainEvents(10);
                // Leaves at once: the click may have closed the dialog, and the buttons still in
                // the list would go with it.
                return;
            }
        }
        FAIL() << "no action " << label.toStdString();
    }
    void snapshot(const QString &name) { test::saveSnapshot(&themed->window, name, QSize(1280, 800)); }
    QByteArray settingsFile() const
    {
        QFile f(dir.filePath(QStringLiteral("settings.json")));
        // A file that cannot be opened reads as empty, so two reads before the first save compare
        // equal.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Fixes the zone in which dates are written, so "03-07" does not depend on the machine running
    // the test.
    test::PinnedZone zone{"Asia/Seoul"};
    QTemporaryDir dir;
    test::FakeClock clock{Instant::fromMillis(1'772'841'600'000)}; // 2026-03-07 09:00 in Seoul
    LocalDatabase db{dir.filePath(QStringLiteral("velmar_term.sqlite"))};
    SqlPairedAiStore store{db};
    std::unique_ptr<JsonSettingsStore> settingsStore;
    std::unique_ptr<AppSettings> settings;
    WorkBoard work{clock, [] { return 30; }};
    // The callbacks read the settings at each call. That allows building the tools before SetUp
    // has created the settings, and makes a grade or rule changed on the page show in the next
    // resource text.
    CountingTools tools{nullptr,
                        nullptr,
                        &work,
                        [this] { return settings->localGrade(); },
                        [this] { return settings->ai().effectiveRules(); },
                        [this] { return settings->ai().workDefaultMinutes(); }};
    LoopTransport transport;
    HeldPrompt prompt;
    McpHub hub{transport, store, [] { return McpHubState{}; }};
    Services services;
    AppLocalizationsKo catalogue;
    // Links the page asks to open are dropped.
    ShellContext context{services, catalogue, [](const QUrl &) {}};
    std::unique_ptr<test::ThemedHost> themed;
    // The window owns the page as its child; this only watches it and turns null once the page is
    // deleted.
    QPointer<AiPage> page;
};

TEST(AiTabRoute, OnlyGuideOpensTheGuide)
{
    // Only "guide" is recognised in the address. Even "rules", which is a real tab, falls back to
    // the connected list.
    const std::pair<const char *, AiTab> cases[] = {{"/ai", AiTab::connected},
                                                    {"/ai?tab=guide", AiTab::guide},
                                                    {"/ai?tab=x", AiTab::connected},
                                                    {"/ai?tab=rules", AiTab::connected}};
    for (const auto &[location, tab] : cases)
        EXPECT_EQ(aiTabOf(QUrl(QString::fromLatin1(location))), tab) << location;
}

TEST(LengthLimit, CutsOnlyTheInsertionAndNeverHalfACharacter)
{
    // One character to a reader but two UTF-16 units, and the limit counts units.
    const QString grin = s("😀");
    // Compares the text before and after an edit and shortens only what was inserted. From "ab" to
    // "aXYZb" with a limit of 4, two units are free, so "XY" stays and the old "b" is kept:
    // "aXYb". With "aX", the emoji and "b", the second free unit would hold half an emoji, so only
    // "X" stays and the result is 3 units long.
    const struct {
        const char *name;
        QString before, after;
        qsizetype max;
        QString expected;
    } cases[] = {
        {"fits", s("abc"), s("abcd"), 4, s("abcd")},
        {"typed at the limit", s("abcd"), s("abcde"), 4, s("abcd")},
        {"an emoji with one unit left", s("abc"), s("abc") + grin, 4, s("abc")},
        {"a paste in the middle keeps the tail", s("ab"), s("aXYZb"), 4, s("aXYb")},
        {"a paste cut before an emoji", s("ab"), s("aX") + grin + s("b"), 4, s("aXb")},
        {"an emoji replaced by another", s("ab") + grin, s("ab") + s("😁"), 4, s("ab") + s("😁")},
    };
    // In the last case both emoji begin with the same UTF-16 unit and differ in the second. A
    // comparison unit by unit would see half a character as the insertion, yet the new emoji must
    // arrive whole.
    for (const auto &c : cases)
        EXPECT_EQ(limitInsertion(c.before, c.after, c.max), c.expected) << c.name;
}

TEST_F(AiPageTest, WithoutAHubTheEmptyStateLeadsToTheGuide)
{
    // Provides no service at all, so the page finds no hub and shows its empty state. open() is
    // not used because it passes the full context.
    Services bare;
    ShellContext plain{bare, catalogue, [](const QUrl &) {}};
    themed = std::make_unique<test::ThemedHost>(Brightness::light, QSize(1280, 800));
    page = new AiPage(plain, std::nullopt, &themed->window);
    // This page sits in the window without a layout, so it needs its size set by hand.
    page->resize(1280, 800);
    themed->show();
    settle();
    EXPECT_EQ(page->current(), AiTab::connected);
    EXPECT_TRUE(page->subTabs()[0]->isSelected());
    auto *empty = find<EmptyState>("aiEmpty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleText()->text(), s("연결된 AI 가 없어요"));
    EXPECT_EQ(empty->hintText()->text(), s("Claude Code · Claude 데스크톱을 이 기기에서 연결하면 여기에 보여요."));
    auto *guide = find<TermButton>("aiShowGuide");
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->label(), s("연결 안내 보기"));
    guide->click();
    settle();
    EXPECT_EQ(page->current(), AiTab::guide);
    EXPECT_TRUE(page->subTabs()[1]->isSelected());
    // Without a hub the guide knows no helper path.
    auto *unknown = find<StyledText>("aiGuideUnknown");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->text(), s("알 수 없음"));
}

TEST_F(AiPageTest, RowsShowEachKindOfClientAsPlainText)
{
    // The name carries markup on purpose: the row must show the tags as typed instead of bold
    // text.
    ASSERT_TRUE(pairClaude(QStringLiteral("<b>x</b>")));
    prompt.answer = HeldPrompt::Answer::allow;
    // Allowed like the first client, but its row must read as good for this connection only and
    // not remembered, so the first client stays the only stored pairing.
    transport.open(2, QStringLiteral("/usr/bin/node"));
    transport.hello(2, QStringLiteral("sdk-test"));
    prompt.answer = HeldPrompt::Answer::deny;
    transport.open(3, QStringLiteral("/opt/bad/agent"));
    transport.hello(3, QStringLiteral("bad"));
    // The prompt looks at its answer when the question is asked, so the refused question has to be
    // over before the answer changes to hold.
    settle();
    prompt.answer = HeldPrompt::Answer::hold;
    transport.open(4, QStringLiteral("/opt/new/agent"));
    transport.hello(4, QStringLiteral("newcomer"));
    settle();
    // Only the stored pairing gets sessions and work; the other three rows must show a dash in
    // both columns.
    tools.sessions[hub.paired().first().id] = 2;
    // Asks for 12 minutes. The fake clock stands still, so the row shows exactly 12 minutes left
    // after the approval.
    const QString requestId = work.submit(hub.paired().first().id, QStringLiteral("x"), {QStringLiteral("local")}, 12,
                                                                                         QStringLiteral("fix")).id;
    work.approve(requestId);
    open();

    EXPECT_EQ(column("aiRowName"), QStringList({s("◆ <b>x</b>"), s("◆ sdk-test"), s("◆ bad"), s("◆ newcomer")}));
    EXPECT_EQ(column("aiRowState"),
              QStringList({s("연결됨"), s("연결됨 · 이번 연결만"), s("거절함"), s("짝짓기 묻는 중")}));
    EXPECT_EQ(column("aiRowSessions"), QStringList({s("2"), s("—"), s("—"), s("—")}));
    EXPECT_EQ(column("aiRowWork"), QStringList({s("작업 모드 · 12분 남음"), s("—"), s("—"), s("—")}));
    EXPECT_EQ(column("aiRowPairedAt"),
              QStringList({s("03-07"), s("기억 안 함"), s("짝 아직 없음"), s("짝 아직 없음")}));
    // The peer came with a path and a hash but no signer, hence the words for "no signature". Once
    // the client is disconnected, the row shows the bare path.
    EXPECT_EQ(column("aiRowExe").first(), s("/usr/local/bin/claude · 서명 없음"));
    EXPECT_EQ(actions(0), QStringList({s("이름"), s("끊기"), s("짝 풀기")}));
    // Renaming and unpairing act on a stored pairing, so rows without one offer only the
    // disconnect button.
    for (int row : {1, 2, 3})
        EXPECT_EQ(actions(row), QStringList({s("끊기")})) << row;
    snapshot(QStringLiteral("ai_connected_light"));

    // Disconnecting the waiting client ends its question; the stored pairing's only connection
    // leaves its row without "끊기".
    ASSERT_TRUE(prompt.held);
    // The last row goes first, which is why the transport records 4 before 1.
    press(3, "aiRowDisconnect");
    EXPECT_TRUE(prompt.held->isCompleted());
    press(0, "aiRowDisconnect");
    EXPECT_EQ(transport.closed, QList<qint64>({4, 1}));
    EXPECT_EQ(column("aiRowState").first(), s("연결 안 됨"));
    EXPECT_EQ(actions(0), QStringList({s("이름"), s("짝 풀기")}));
    auto *note = find<TermNote>("aiNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), s("<b>x</b> 의 연결을 끊었어요. 짝은 남아 있어 다시 붙으면 묻지 않아요."));
    EXPECT_EQ(column("aiRowExe").first(), s("/usr/local/bin/claude"));
    snapshot(QStringLiteral("ai_connected_note_light"));

    // The same executable comes back: recognised, no question.
    const qsizetype asked = prompt.asked.size();
    // Same path under a new connection id: LoopTransport::open derives the same hash, so the
    // stored pairing matches and no question may be added.
    transport.open(5, QStringLiteral("/usr/local/bin/claude"));
    transport.hello(5, QStringLiteral("<b>x</b>"));
    settle();
    EXPECT_EQ(prompt.asked.size(), asked);
    EXPECT_EQ(column("aiRowState").first(), s("연결됨"));
}

TEST_F(AiPageTest, RenameKeepsWholeCharactersAndAnEmptyNameShowsTheClientsOwn)
{
    ASSERT_TRUE(pairClaude(QStringLiteral("claude-code")));
    open();
    press(0, "aiRowRename");
    auto *rename = qobject_cast<RenameDialog *>(dialog());
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->titleText()->text(), s("이름 바꾸기"));
    EXPECT_EQ(rename->maxWidth(), 440);
    QLineEdit *edit = rename->field()->lineEdit();
    EXPECT_EQ(edit->placeholderText(), s("예: 집 Claude Code (비우면 AI 가 밝힌 이름)"));
    EXPECT_TRUE(edit->hasFocus());

    // The name holds at most 40 UTF-16 units. After 39 letters one unit is free, and the emoji
    // needs two, so it is refused whole.
    QTest::keyClicks(edit, QString(39, QLatin1Char('a')));
    typeText(edit, s("😀"));
    EXPECT_EQ(edit->text(), QString(39, QLatin1Char('a')));
    edit->selectAll();
    // The two units of the prefix and 40 letters make 42, so the insertion loses its last two
    // letters: 2 + 38 = 40.
    edit->insert(QStringLiteral("집 ") + QString(40, QLatin1Char('b')));
    EXPECT_EQ(edit->text().size(), 40);
    QTest::keyClick(edit, Qt::Key_Return);
    // Saving the name is asynchronous, so the hub's entry is polled before its value is compared.
    ASSERT_TRUE(test::spinUntil([&] { return hub.paired().first().displayName.has_value(); }));
    EXPECT_EQ(hub.paired().first().displayName, QStringLiteral("집 ") + QString(38, QLatin1Char('b')));

    press(0, "aiRowRename");
    ASSERT_TRUE(dialog());
    qobject_cast<RenameDialog *>(dialog())->field()->lineEdit()->clear();
    pressAction(s("저장"));
    // An empty field removes the stored name instead of storing an empty one, and the row goes
    // back to the name the client gave.
    ASSERT_TRUE(test::spinUntil([&] { return !hub.paired().first().displayName; }));
    settle();
    EXPECT_EQ(column("aiRowName"), QStringList({s("◆ claude-code")}));
}

TEST_F(AiPageTest, UnpairAsksAndTheLastRowLeavesTheListFrame)
{
    ASSERT_TRUE(pairClaude(QStringLiteral("claude-code")));
    open();
    press(0, "aiRowUnpair");
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->titleText()->text(), s("claude-code 의 짝을 풀까요?"));
    EXPECT_EQ(dialog()->bodyText()->text(),
              s("붙어 있는 연결을 바로 끊고 이 AI 를 잊어요. 다시 붙으면 짝짓기 창이 다시 떠요."));
    // A click on the barrier is a cancel.
    QTest::mouseClick(DialogRoute::of(dialog()), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(hub.paired().size(), 1);

    // Asked again after the cancel, this time confirmed through the dialog's own button.
    press(0, "aiRowUnpair");
    pressAction(s("짝 풀기"));
    // Waits for the hub's list and the rows on screen alike, since the rows are rebuilt after the
    // hub has changed.
    ASSERT_TRUE(test::spinUntil([&] { return hub.paired().isEmpty() && connected()->rowViews().isEmpty(); }));
    EXPECT_EQ(transport.closed, QList<qint64>({1}));
    // Read from the store itself: the pairing must be gone from the database and not just from the
    // hub's memory.
    EXPECT_EQ(test::await(store.all()).size(), 0u);
    ASSERT_TRUE(find<TermNote>("aiNote"));
    EXPECT_EQ(find<TermNote>("aiNote")->text(), s("claude-code 의 짝을 풀었어요."));
    // With a hub present, a list that became empty keeps its heading and hint around a single
    // line; the large empty state must not replace it.
    EXPECT_TRUE(find<QWidget>("aiListHead"));
    ASSERT_TRUE(find<StyledText>("aiNoRows"));
    EXPECT_EQ(find<StyledText>("aiNoRows")->text(), s("연결된 AI 가 없어요"));
    EXPECT_TRUE(find<StyledText>("aiListHint"));
    EXPECT_FALSE(find<EmptyState>("aiEmpty"));
}

TEST(GuideSnippet, QuotesThePathSoAPastedLineExpandsNothing)
{
    // A path of ordinary characters and spaces goes in double quotes. One with a dollar sign or
    // backtick goes in single quotes, where the shell expands nothing; a single quote inside
    // closes the quoting, adds an escaped quote and opens it again, so o'neil becomes o'\''neil.
    // The desktop client gets JSON, where a double quote in the path is escaped with a backslash.
    const struct {
        GuideClient client;
        const char *path;
        const char *expected;
    } cases[] = {
        {GuideClient::code, "/opt/Velmar Term/velmar-term-mcp",
         R"(claude mcp add --scope user velmar-term -- "/opt/Velmar Term/velmar-term-mcp")"},
        {GuideClient::code, "/home/o'neil/$HOME/velmar-term-mcp",
         R"(claude mcp add --scope user velmar-term -- '/home/o'\''neil/$HOME/velmar-term-mcp')"},
        {GuideClient::code, "/tmp/`id`/x", R"(claude mcp add --scope user velmar-term -- '/tmp/`id`/x')"},
        {GuideClient::desktop, "/opt/a \"b\"/mcp",
         "{\n  \"mcpServers\": {\n    \"velmar-term\": {\n      \"command\": \"/opt/a \\\"b\\\"/mcp\"\n    }\n  }\n}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guideSnippet(c.client, QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
}

TEST_F(AiPageTest, GuideCopiesItsSnippetAndShowsAStartError)
{
    // Set before the hub starts, because the transport copies it on start.
    transport.error = s("경로가 너무 김");
    open(AiTab::guide);
    // Before the transport has started: no path, no snippet.
    ASSERT_TRUE(find<StyledText>("aiGuideUnknown"));
    EXPECT_EQ(find<StyledText>("aiGuideUnknown")->text(), s("알 수 없음"));
    EXPECT_FALSE(find<QLabel>("aiGuideHelperPath"));
    // Started with the page already open: the guide has to pick up the path and the error from the
    // hub's change, without being opened again.
    startHub();
    settle();
    EXPECT_FALSE(find<StyledText>("aiGuideUnknown"));
    auto *error = find<TermNote>("aiGuideStartError");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), s("AI 연결 통로를 열지 못했어요: 경로가 너무 김"));
    // The steps stay visible beside the error, as the helper path is known all the same.
    ASSERT_TRUE(find<StyledText>("aiGuideStepOne"));
    auto *guide = page->findChild<GuideTab *>();
    ASSERT_TRUE(guide && guide->snippet());
    const QString line = s("claude mcp add --scope user velmar-term -- \"/opt/velmar/velmar-term-mcp\"");
    EXPECT_EQ(guide->snippet()->textView()->text(), line);
    EXPECT_EQ(guide->snippet()->copyButton()->label(), s("복사"));
    // The button confirms the copy by changing its own label, which the client switch below must
    // turn back.
    guide->snippet()->copyButton()->click();
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line);
    EXPECT_EQ(guide->snippet()->copyButton()->label(), s("복사했어요."));
    EXPECT_EQ(find<QLabel>("aiGuideHelperPath")->text(), s("/opt/velmar/velmar-term-mcp"));
    snapshot(QStringLiteral("ai_guide_light"));

    auto *clients = find<TermSegmented<GuideClient>>("aiGuideClient");
    ASSERT_TRUE(clients);
    // Switches to the desktop client. Its snippet has not been copied yet, so the button offers
    // the copy again, and the note on the scope gives way to the path of the config file.
    clients->segment(1)->click();
    settle();
    EXPECT_EQ(guide->client(), GuideClient::desktop);
    EXPECT_EQ(guide->snippet()->copyButton()->label(), s("복사"));
    EXPECT_TRUE(find<QLabel>("aiGuideConfigPath"));
    EXPECT_FALSE(find<StyledText>("aiGuideScope"));
    snapshot(QStringLiteral("ai_guide_desktop_light"));
}

TEST_F(AiPageTest, PermissionsShowTheTableAndSetThisMachinesGradeAndMinutes)
{
    // Stored before the page opens, so the choices are built with 45 minutes already selected.
    AiPolicy::Changes changes;
    changes.workDefaultMinutes = 45;
    settings->setAi(settings->ai().copyWith(changes));
    test::await(settings->pendingSave());
    open(AiTab::permissions);

    // Joins each row's texts into one string, grade first and then its cells from left to right,
    // so a single comparison covers the whole table.
    QStringList table;
    for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("aiGradeRow"))) {
        QStringList cells;
        for (StyledText *text : row->findChildren<StyledText *>())
            cells << text->text();
        table << cells.join(QLatin1Char(' '));
    }
    EXPECT_EQ(table, QStringList({s("개발 됨 됨 됨"), s("스테이징 됨 됨 작업 모드에서만"),
                                  s("운영 작업 모드에서만 작업 모드에서만 작업 모드에서만")}));
    auto *minutes = find<TermSegmented<int>>("aiWorkMinutes");
    ASSERT_TRUE(minutes);
    QStringList labels;
    for (int i = 0; i < minutes->count(); ++i)
        labels << minutes->segment(i)->label();
    EXPECT_EQ(labels, QStringList({s("10분"), s("20분"), s("30분"), s("45분"), s("60분"), s("120분")}));
    EXPECT_EQ(minutes->value(), 45);

    // No device id yet: shown as staging, and a choice changes nothing.
    auto *grade = find<TermSegmented<ServerGrade>>("aiLocalGrade");
    ASSERT_TRUE(grade);
    EXPECT_EQ(grade->value(), ServerGrade::staging);
    const QByteArray before = settingsFile();
    // The first segment is development. Without a device id there is nothing to file the grade
    // under, so the control may not write it.
    grade->segment(0)->click();
    // Waits for any save the click might have started; comparing the file sooner could miss a late
    // write.
    test::await(settings->pendingSave());
    EXPECT_EQ(settingsFile(), before);
    EXPECT_EQ(settings->localGrade(), ServerGrade::staging);

    settings->setDeviceId(QStringLiteral("dev-1"));
    // Looked up anew instead of through `grade`, so the test does not depend on the old control
    // surviving a change of the settings.
    find<TermSegmented<ServerGrade>>("aiLocalGrade")->segment(0)->click();
    settle();
    EXPECT_EQ(settings->localGrade(), ServerGrade::development);
    EXPECT_EQ(find<TermSegmented<ServerGrade>>("aiLocalGrade")->value(), ServerGrade::development);
    // The text an AI reads follows at once, because the tools ask the settings for the grade on
    // each call.
    EXPECT_TRUE(tools.resourceText(mcp::permissionsUri).contains(s("**개발**")));
    // Index 5 is the last of the six choices listed above, 120 minutes.
    find<TermSegmented<int>>("aiWorkMinutes")->segment(5)->click();
    settle();
    EXPECT_EQ(settings->ai().workDefaultMinutes(), 120);
    snapshot(QStringLiteral("ai_permissions_light"));
}

TEST_F(AiPageTest, RulesSaveThroughThePolicyAndRefuseMoreThanTheLimit)
{
    open(AiTab::rules);
    auto *rules = page->findChild<RulesTab *>();
    ASSERT_TRUE(rules);
    // With no rules stored the editor shows the default text. Both buttons lack a callback, as
    // there is nothing to save and nothing to reset.
    EXPECT_EQ(rules->editor()->text(), AiPolicy::defaultRules());
    EXPECT_EQ(rules->status()->text(), s("기본 수칙이에요."));
    EXPECT_FALSE(rules->saveButton()->hasCallback());
    EXPECT_FALSE(rules->resetButton()->hasCallback());

    rules->editor()->setText(QStringLiteral("6. 금요일엔 배포하지 않는다."));
    ASSERT_TRUE(rules->saveButton()->hasCallback());
    rules->saveButton()->click();
    settle();
    EXPECT_EQ(settings->ai().rules(), s("6. 금요일엔 배포하지 않는다."));
    // The saved text must reach what an AI reads, through the effectiveRules() callback given to
    // the tools.
    EXPECT_EQ(tools.resourceText(mcp::rulesUri).contains(s("6. 금요일엔 배포하지 않는다.")), true);
    EXPECT_EQ(rules->status()->text(), s("저장했어요. 다른 기기에도 바로 반영돼요."));
    snapshot(QStringLiteral("ai_rules_light"));
    // One keystroke replaces the "saved" message. The line then describes the rules that are
    // stored, here custom ones, and not the unsaved edit.
    QTest::keyClicks(rules->editor()->editor(), QStringLiteral("!"));
    EXPECT_EQ(rules->status()->text(), s("고친 수칙이에요."));

    // An empty text stores none: the editor shows the default again.
    rules->editor()->setText(QString());
    rules->saveButton()->click();
    settle();
    // Nothing is stored, as opposed to an empty string, so the default rules apply again.
    EXPECT_EQ(settings->ai().rules(), std::nullopt);
    EXPECT_EQ(rules->editor()->text(), AiPolicy::defaultRules());
    EXPECT_EQ(rules->status()->text(), s("저장했어요. 다른 기기에도 바로 반영돼요."));
    // The editor now differs from the default by a space, yet the status still names the stored
    // state, which is the default.
    QTest::keyClicks(rules->editor()->editor(), QStringLiteral(" "));
    EXPECT_EQ(rules->status()->text(), s("기본 수칙이에요."));

    // Typed or pasted beyond the limit is refused, whole characters only.
    QPlainTextEdit *edit = rules->editor()->editor();
    // One unit below the limit of 8000. The emoji needs two and is refused whole, the paste of
    // "bc" keeps only its "b", and the "d" typed at the full 8000 adds nothing.
    rules->editor()->setText(QString(7999, QLatin1Char('a')));
    edit->moveCursor(QTextCursor::End);
    typeText(edit, s("😀"));
    EXPECT_EQ(edit->toPlainText().size(), 7999);
    edit->insertPlainText(QStringLiteral("bc"));
    EXPECT_EQ(edit->toPlainText(), QString(7999, QLatin1Char('a')) + QStringLiteral("b"));
    QTest::keyClicks(edit, QStringLiteral("d"));
    EXPECT_EQ(edit->toPlainText().size(), 8000);
}

TEST_F(AiPageTest, EveryTabLooksFinishedInBothLooks)
{
    // The hub and its two clients outlive every page opened below, so both looks show the same
    // rows.
    ASSERT_TRUE(pairClaude(QStringLiteral("claude-code")));
    transport.open(2, QStringLiteral("/usr/bin/node"));
    transport.hello(2, QStringLiteral("sdk-test"));
    settle();
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        const QString suffix = look == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        for (AiTab tab : {AiTab::connected, AiTab::guide, AiTab::permissions, AiTab::rules}) {
            // Must come before open(), which replaces the host window. On the first round there is
            // no page yet and this does nothing.
            delete page.data();
            open(tab, look);
            // Indexed by the tab's numeric value, so the names must stay in the order in which
            // AiTab declares its tabs.
            const char *names[] = {"connected", "guide", "permissions", "rules"};
            const QString name = QStringLiteral("ai_tab_%1_%2").arg(QString::fromLatin1(names[int(tab)]), suffix);
            snapshot(name);
            EXPECT_TRUE(QFileInfo::exists(test::snapshotDir() + QStringLiteral("/") + name + QStringLiteral(".png")));
        }
        delete page.data();
        // The rows and their buttons exist on the connected tab only, and the loop above ended on
        // the rules.
        open(AiTab::connected, look);
        press(0, "aiRowRename");
        snapshot(QStringLiteral("ai_rename_") + suffix);
        // Closes the dialog without choosing an action, so the name and the pairing are unchanged
        // for the next snapshot and the next look.
        DialogRoute::pop(dialog());
        settle();
        press(0, "aiRowUnpair");
        snapshot(QStringLiteral("ai_unpair_") + suffix);
        DialogRoute::pop(dialog());
        settle();
    }
    // The empty list.
    Services bare;
    // Without a hub, as in the empty-state test above; this page does get a layout, so the
    // snapshot shows it filling the window.
    ShellContext plain{bare, catalogue, [](const QUrl &) {}};
    delete page.data();
    themed = std::make_unique<test::ThemedHost>(Brightness::light, QSize(1280, 800));
    page = new AiPage(plain, std::nullopt, &themed->window);
    auto *layout = new QVBoxLayout(&themed->window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    themed->show();
    settle();
    snapshot(QStringLiteral("ai_tab_connected_empty_light"));
}

} // namespace
} // namespace vt::ai_page_test
