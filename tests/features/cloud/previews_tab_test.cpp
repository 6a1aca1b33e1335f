// The tunnel tab over a real preview book, the fake Cloudflare API, the stand-in connector and a
// real SQLite file: the rows and their states, the dialog's checks and the public warning.
#include "features/cloud/previews_tab.h"

#include "../../app/tunnel/preview_fixture.h"
#include "../../ui/kit_fixture.h"
#include "app/core/services.h"
#include "domain/async/detached.h"
#include "features/cloud/cloud_views.h"
#include "features/cloud/ec2_dialogs.h"
#include "features/cloud/tunnel_line.h"
#include "platform/system/proc_local_ports.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_switch.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/term_theme.h"

#include <QClipboard>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

namespace vt::previews_tab_test {
namespace {

using namespace test::previews;

// Decodes as UTF-8 because the expected texts hold Korean, arrows and dashes, which a Latin-1
// conversion would garble.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Stands in for the machine's port reader with a fixed list, so the chips don't depend on what
// really listens here. The list is descending and longer than the dialog shows, which makes the
// dialog's own sorting and cut visible.
class PortsWithListing final : public LocalPorts
{
public:
    QCoro::Task<std::vector<ListeningPort>> listening() override
    {
        std::vector<ListeningPort> out;
        for (int p = 9000; p > 8986; --p) // 14 ports, newest first
            out.push_back({p, QStringLiteral("node")});
        co_return out;
    }
    QCoro::Task<bool> answers(int) override { co_return true; }
};

// Puts the base fixture's objects into a service registry and shows the tab in a themed window.
// The registry gets raw pointers: the base fixture keeps ownership, so tab and window must be gone
// before its TearDown runs.
class PreviewsTabTest : public PreviewBookTest
{
protected:
    void SetUp() override
    {
        PreviewBookTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the lines below would go on with objects that may not have been created.
        if (HasFatalFailure())
            return;
        constexpr ProvisionForm notifying = ProvisionForm::changeNotifying;
        services.provide<AppSettings>(q("AppSettings"), a->foundation.settings.get(), notifying);
        services.provide<CloudflareConnection>(q("CloudflareConnection"), connection.get(), notifying);
        services.provide<ThisMachineTunnel>(q("ThisMachineTunnel"), tunnel.get(), notifying);
        services.provide<PreviewBook>(q("PreviewBook"), book.get(), notifying);
        services.provide<LocalPorts>(q("LocalPorts"), &ports, ProvisionForm::value, true);
    }
    void TearDown() override
    {
        // The tab goes first, while the services it was built with still exist. As a QPointer it
        // turns null if the widget is already gone, so the delete is harmless for a test that
        // showed no tab or deleted it itself.
        delete tab;
        window.reset();
        test::drainEvents();
        PreviewBookTest::TearDown();
    }
    // Can be called more than once in a test: the earlier tab and window are replaced, together
    // with any dialog still open in that window. Row and dialog pointers taken before the call
    // must be fetched again.
    void show(Brightness look = Brightness::light, QSize size = {900, 560})
    {
        delete tab;
        window = std::make_unique<test::ThemedHost>(look, size);
        tab = new PreviewsTab(services, window->catalogue, [this] { ++connectAsked; });
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(tab);
        window->show();
        test::drainEvents(8);
    }
    // Finds an open dialog of type T in the current window, or null. Closed routes are skipped
    // because a route can still be a child of the window after it closed, and a test would then
    // take the old dialog for a new one.
    template<typename T>
    T *open() const
    {
        for (DialogRoute *route : window->window.findChildren<DialogRoute *>()) {
            if (auto *d = qobject_cast<T *>(route->dialog()); d && !route->isClosed())
                return d;
        }
        return nullptr;
    }
    static void press(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Looks a row up by its full public hostname, such as "dev.example.com", and gives null if
    // there is none. The row belongs to the tab, so the pointer must not outlive it.
    PreviewListRow *row(const QString &hostname) const
    {
        for (PreviewListRow *r : tab->rows()) {
            if (r->preview().hostname() == hostname)
                return r;
        }
        return nullptr;
    }
    void snapshot(const QString &name) { test::saveSnapshot(&window->window, name, window->window.size()); }

    Services services;
    PortsWithListing ports;
    std::unique_ptr<test::ThemedHost> window;
    QPointer<PreviewsTab> tab;
    int connectAsked = 0;
};

TEST_F(PreviewsTabTest, WithoutALinkOnlyTheConnectBlockShows)
{
    link();
    create("dev");
    // The link goes only after a preview was created, so the empty list below can't be explained
    // by there never having been a preview.
    test::await(connection->disconnect(connection->links().front().id));
    show();
    ASSERT_TRUE(tab->connectButton());
    EXPECT_TRUE(tab->rows().isEmpty());
    EXPECT_FALSE(tab->createButton());
    press(tab->connectButton());
    EXPECT_EQ(connectAsked, 1);
    snapshot(q("previews_not_linked_light"));
}

TEST_F(PreviewsTabTest, RowsShowTheirStatusesAndLines)
{
    link();
    a->foundation.settings->setTunnelPublicOk();
    const Preview dev = create("dev");
    create("api", 8080);
    const Preview web = create("web", 5173);
    test::await(book->enable(dev));
    // The connector starts on its own chain; it tells of its connection once it runs.
    ASSERT_TRUE(test::spinUntil(
        [&] { return connector.command("out 2024-05-01T10:00:00Z INF Registered tunnel connection connIndex=0"); }));
    ASSERT_TRUE(test::spinUntil([&] { return tunnel->state() == TunnelState::connected; }));
    // The connector is up but port 3000, the one dev forwards to, stops answering. Awaiting the
    // probe puts that result in the book before the tab is built, so the row starts out with the
    // silent line.
    answering->insert(3000, false);
    test::await(book->probeNow());
    // Another program's record holds the third name: switching it on fails and is kept as its problem.
    fake.answerNext("GET", "zones/Z/dns_records",
                    FakeCloudflare::ok(OJson::array({dnsRecord("rec-9", "A", "web.example.com", "192.0.2.7")})));
    test::await(book->enable(web));
    ASSERT_TRUE(book->problemOf(web.id));
    show();
    test::drainEvents(8);
    PreviewListRow *on = row(q("dev.example.com"));
    PreviewListRow *off = row(q("api.example.com"));
    ASSERT_TRUE(on && off);
    EXPECT_EQ(on->statusLabel()->text(), q("로컬 포트 응답 없음"));
    ASSERT_TRUE(on->silentLine());
    EXPECT_EQ(on->silentLine()->text(),
              q("터널은 붙었는데 이 기기의 3000 번에 아무것도 없어요 — 개발 서버를 켜 주세요."));
    ASSERT_TRUE(on->copyButton() && on->openButton());
    EXPECT_EQ(off->statusLabel()->text(), q("꺼짐"));
    EXPECT_FALSE(off->copyButton());
    EXPECT_FALSE(off->problemNote());
    // The status text reads the same for a preview that is simply off and for one that failed to
    // switch on. Only the dot's colour role, muted here and danger below, and the problem note
    // tell them apart.
    EXPECT_EQ(static_cast<StateDot *>(off->statusDot())->role(), &Sem::muted);
    PreviewListRow *failed = row(q("web.example.com"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->statusLabel()->text(), q("꺼짐"));
    EXPECT_EQ(static_cast<StateDot *>(failed->statusDot())->role(), &Sem::danger);
    ASSERT_TRUE(failed->problemNote());
    EXPECT_EQ(failed->problemNote()->text(),
              q("이 이름에 이미 다른 DNS 레코드가 있어요. 덮어쓰지 않아요 — 다른 이름을 골라 주세요."));
    EXPECT_FALSE(failed->silentLine());

    press(on->copyButton());
    // What gets copied is the public https address, not the local one with port 3000.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), q("https://dev.example.com"));
    snapshot(q("previews_list_light"));
    window->window.findChild<QWidget *>(q("snackNotice"))->hide();
    show(Brightness::dark);
    snapshot(q("previews_list_dark"));
}

TEST_F(PreviewsTabTest, ProblemTexts)
{
    AppLocalizationsKo l10n;
    // takenByMac is tried with and without a device name: without one the sentence stays whole and
    // the brackets are left empty.
    const struct {
        PreviewFailure failure;
        const char *text;
    } cases[] = {
        {PreviewFailure(PreviewProblem::takenByMac, q("studio")),
         "「studio」 기기가 쓰는 이름이에요. 다른 이름을 골라 주세요."},
        {PreviewFailure(PreviewProblem::takenByMac), "「」 기기가 쓰는 이름이에요. 다른 이름을 골라 주세요."},
        {PreviewFailure(PreviewProblem::foreign),
         "이 이름에 이미 다른 DNS 레코드가 있어요. 덮어쓰지 않아요 — 다른 이름을 골라 주세요."},
        {PreviewFailure(PreviewProblem::duplicate), "이 기기에 같은 주소의 터널링이 이미 있어요."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(previewProblemText(l10n, c.failure), q(c.text));
    // A Cloudflare failure carries a tunnel problem as its third argument and borrows that
    // problem's text. Comparing with tunnelProblemText instead of a literal keeps the two from
    // drifting apart.
    const PreviewFailure cf(PreviewProblem::cloudflare, std::nullopt, TunnelProblem::forbidden);
    EXPECT_EQ(previewProblemText(l10n, cf), tunnelProblemText(l10n, TunnelProblem::forbidden));
}

TEST_F(PreviewsTabTest, DialogChecksNameAndPortAndSavesTrimmedLowerCase)
{
    link();
    show();
    press(tab->createButton());
    test::drainEvents(8);
    PreviewDialog *d = open<PreviewDialog>();
    ASSERT_TRUE(d);
    // The 12 lowest of 14 listening ports, ascending.
    ASSERT_EQ(d->portChips().size(), 12);
    EXPECT_EQ(d->portChips().front()->text(), q("8987 (node)"));
    press(d->portChips().front());
    EXPECT_EQ(d->portField()->text(), q("8987"));
    // 63 characters is the longest a single DNS label may be; the field cuts the 70 typed ones
    // down to that.
    d->nameField()->setText(QString(70, QLatin1Char('a')));
    EXPECT_EQ(d->nameField()->text().size(), 63);

    const QString rule = q("영문 소문자 · 숫자 · - 만 · 한 단계(점 없이) · 비우면 도메인 루트");
    // Each name breaks the rule in its own way: a dot, a space, a leading hyphen, a trailing
    // hyphen. The port is still the valid 8987 from the chip, so the error can only come from the
    // name.
    for (const char *bad : {"a.b", "my app", "-dev", "dev-"}) {
        d->nameField()->setText(q(bad));
        d->save();
        EXPECT_EQ(d->errorText(), rule) << bad;
        EXPECT_TRUE(d->nameField()->hasError());
    }
    // Surrounding spaces and capitals are no error: this is normalised to "myapp". With the name
    // valid again, the errors below come from the port alone.
    d->nameField()->setText(q("  MyApp "));
    // 0 and 65536 lie just outside the accepted range; 65535 is saved further down, and 1 gets
    // past the port check in the duplicate case.
    for (const char *port : {"0", "65536", "abc", ""}) {
        d->portField()->setText(q(port));
        d->save();
        EXPECT_EQ(d->errorText(), q("예: 3000")) << port;
        // isVisible is true only if every ancestor is shown too, so this proves the message can be
        // seen and not merely that its text was set.
        EXPECT_TRUE(d->errorNote()->parentWidget()->isVisible());
    }
    EXPECT_EQ(d->addressLine()->text(), q("→ https://myapp.example.com"));
    d->portField()->setText(q("65535"));
    press(d->advancedToggle());
    test::drainEvents();
    snapshot(q("preview_dialog_light"));
    d->save();
    // The public warning follows the new preview.
    ASSERT_TRUE(test::spinUntil([&] { return open<PreviewPublicWarning>() != nullptr; }));
    ASSERT_EQ(book->previews().size(), 1);
    const Preview made = book->previews().front();
    EXPECT_EQ(made.name, q("myapp"));
    EXPECT_EQ(made.port, 65535);
    // Saving stores the preview switched off; switching on is a separate step that waits for the
    // answer to the warning.
    EXPECT_FALSE(made.enabled);
    snapshot(q("preview_public_warning_light"));
    // "취소" there keeps it stored and off, and stores no acknowledgement.
    press(open<PreviewPublicWarning>()->dontAsk());
    press(open<PreviewPublicWarning>()->cancelButton());
    test::drainEvents(8);
    EXPECT_FALSE(book->previews().front().enabled);
    EXPECT_FALSE(a->foundation.settings->tunnelPublicOk());

    // Same name and zone again: the dialog stays with the duplicate text and what was typed.
    press(tab->createButton());
    test::drainEvents(8);
    d = open<PreviewDialog>();
    ASSERT_TRUE(d);
    d->nameField()->setText(q("myapp"));
    d->portField()->setText(q("1"));
    d->save();
    // The duplicate is reported by the book after an asynchronous call, so the error is read only
    // once the dialog is no longer busy.
    ASSERT_TRUE(test::spinUntil([&] { return !d->busy(); }));
    EXPECT_EQ(d->errorText(), q("이 기기에 같은 주소의 터널링이 이미 있어요."));
    EXPECT_EQ(d->nameField()->text(), q("myapp"));
    EXPECT_EQ(book->previews().size(), 1);
}

TEST_F(PreviewsTabTest, DontAskAgainStopsTheWarningForGood)
{
    link();
    const Preview dev = create("dev");
    show();
    auto first = turnOnPreview(tab, services, dev);
    // The task ends only after the warning is answered, so awaiting it here would block the test
    // before it could press anything. It runs detached instead, and an exception counts as a
    // failure.
    runFor(
        tab, std::move(first), [] {}, [](std::exception_ptr) { ADD_FAILURE(); });
    ASSERT_TRUE(test::spinUntil([&] { return open<PreviewPublicWarning>() != nullptr; }));
    // Replacing the window takes the first, unanswered warning with it. The wait below can
    // therefore only be met by the warning of the second call.
    show(Brightness::dark);
    auto again = turnOnPreview(tab, services, dev);
    runFor(
        tab, std::move(again), [] {}, [](std::exception_ptr) { ADD_FAILURE(); });
    ASSERT_TRUE(test::spinUntil([&] { return open<PreviewPublicWarning>() != nullptr; }));
    snapshot(q("preview_public_warning_dark"));
    PreviewPublicWarning *w = open<PreviewPublicWarning>();
    // The switch has to be set before the confirming press, since the acknowledgement is stored as
    // part of turning on; the setting is read straight after it without a wait.
    press(w->dontAsk());
    press(w->turnOn());
    EXPECT_TRUE(a->foundation.settings->tunnelPublicOk());
    test::await(book->idle());
    ASSERT_TRUE(test::spinUntil([&] { return current(dev.id).enabled; }));
    // dev is a copy made before the preview was enabled, so the present state is fetched from the
    // book by its id.
    test::await(book->disable(current(dev.id)));
    // No warning now: it switches on at once.
    test::await(turnOnPreview(tab, services, current(dev.id)));
    test::await(book->idle());
    EXPECT_FALSE(open<PreviewPublicWarning>());
    EXPECT_TRUE(current(dev.id).enabled);
}

TEST_F(PreviewsTabTest, WithoutACheckTheDialogChecksAndWaitsForAZone)
{
    // The real port reader of this machine, with a listener of this test among the lowest ports.
    QTcpServer listener;
    // Takes the first free port from 1024 upwards, the start of the range that needs no
    // privileges. A low number matters because only the 12 lowest ports get a chip.
    for (quint16 port = 1024; port < 1200 && !listener.isListening(); ++port)
        listener.listen(QHostAddress::LocalHost, port);
    ASSERT_TRUE(listener.isListening());
    ProcLocalPorts machinePorts;
    services.provide<LocalPorts>(q("LocalPorts"), &machinePorts, ProvisionForm::value, true);
    link();
    routeTokenCheck();
    // Another run of the app: the link is known but nothing was checked yet.
    CloudflareConnection later(*a->items, *client, clock);
    services.provide<CloudflareConnection>(q("CloudflareConnection"), &later, ProvisionForm::changeNotifying);
    // Holding the reply freezes the check halfway, so the waiting state can be examined: a
    // placeholder for the zone, no picker and a save button without callback. It must be set
    // before the dialog can send the request.
    fake.holdNext("GET", "user/tokens/verify");
    show();
    press(tab->createButton());
    test::drainEvents(8);
    PreviewDialog *d = open<PreviewDialog>();
    ASSERT_TRUE(d);
    ASSERT_TRUE(test::spinUntil([&] { return fake.heldRequests() == 1; }));
    EXPECT_TRUE(later.checking());
    EXPECT_EQ(d->zoneLine()->text(), q("…"));
    EXPECT_FALSE(d->zonePicker());
    EXPECT_FALSE(d->saveButton()->hasCallback());
    fake.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return d->zonePicker() != nullptr; }));
    EXPECT_TRUE(d->saveButton()->hasCallback());
    EXPECT_EQ(d->addressLine()->text(), q("→ https://example.com")); // an empty name is the zone root

    ASSERT_TRUE(test::spinUntil([&] { return !d->portChips().isEmpty(); }));
    // Only an upper bound, since the number of ports listening on the real machine is not known.
    EXPECT_LE(d->portChips().size(), 12);
    QList<int> shown;
    for (QWidget *chip : d->portChips())
        shown << chip->objectName().section(QLatin1Char('_'), 1).toInt();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_TRUE(shown.contains(listener.serverPort())) << listener.serverPort();
    press(d->cancelButton());
    test::drainEvents(8);
    // later is local to this test, so the tab that uses it is deleted and the fixture's own
    // connection put back before it goes out of scope.
    delete tab;
    services.provide<CloudflareConnection>(q("CloudflareConnection"), connection.get(), ProvisionForm::changeNotifying);
}

TEST_F(PreviewsTabTest, EditingAPreviewOfAZoneNoLongerActiveMovesItToTheFirstActiveOne)
{
    link();
    // Created directly in the book with zone Y, which is not among the link's active zones,
    // instead of through the helper that uses example.com.
    const Preview legacy = test::await(book->create(q("legacy"), 3000, q("Y"), q("old.net")));
    show(Brightness::dark);
    PreviewListRow *r = row(q("legacy.old.net"));
    ASSERT_TRUE(r);
    r->runMenu(q("edit"));
    test::drainEvents(8);
    PreviewDialog *d = open<PreviewDialog>();
    ASSERT_TRUE(d && d->zonePicker());
    EXPECT_EQ(d->titleText()->text(), q("터널링 고치기"));
    EXPECT_EQ(d->zonePicker()->value(), q("Z"));
    EXPECT_EQ(d->addressLine()->text(), q("→ https://legacy.example.com"));
    EXPECT_EQ(d->saveButton()->label(), q("저장"));
    snapshot(q("preview_dialog_edit_dark"));
    // Nothing was typed, so the zone the dialog picked by itself is the only change to be saved.
    d->save();
    ASSERT_TRUE(test::spinUntil([&] { return !open<PreviewDialog>(); }));
    test::await(book->idle());
    // Looked up by the old id: the edit changes the stored preview in place instead of making a
    // new one.
    EXPECT_EQ(current(legacy.id).zoneId, q("Z"));
    EXPECT_EQ(current(legacy.id).hostname(), q("legacy.example.com"));
    EXPECT_FALSE(open<PreviewPublicWarning>()); // an edit switches nothing on
}

TEST_F(PreviewsTabTest, TheAcknowledgementReachesTheAccountsOtherMachines)
{
    link();
    const Preview dev = create("dev");
    show();
    auto asking = turnOnPreview(tab, services, dev);
    runFor(
        tab, std::move(asking), [] {}, [](std::exception_ptr) { ADD_FAILURE(); });
    ASSERT_TRUE(test::spinUntil([&] { return open<PreviewPublicWarning>() != nullptr; }));
    press(open<PreviewPublicWarning>()->dontAsk());
    press(open<PreviewPublicWarning>()->turnOn());
    // The acknowledgement is a synced setting, so pending writes are flushed before the account's
    // item is read.
    test::await(a->items->flush());
    const std::optional<LiveItem> settingsItem = a->items->item(test::kAppAccount);
    ASSERT_TRUE(settingsItem && settingsItem->data);
    // Compares the whole tunnel object, so an additional key in it would fail the test as well.
    EXPECT_EQ((*settingsItem->data)["tunnel"], (OJson{{"public_ok", true}}));
    test::await(book->idle());
    // Switched off again, so that the second machine's call has something to turn on.
    test::await(book->disable(current(dev.id)));

    // A second machine of the account reads it and switches on without asking.
    test::AppInstance other(service, browser, clock);
    other.signIn();
    ASSERT_TRUE(test::await(other.vault->openWithRecovery(*recovery)));
    other.waitRunning();
    ASSERT_TRUE(test::spinUntil([&] { return other.settings->tunnelPublicOk(); }));
    // This overload takes settings and book separately: the second machine's settings are combined
    // with this machine's book, so the acknowledgement can only have come through the account.
    auto turning = turnOnPreview(tab, other.settings.get(), *book, current(dev.id));
    runFor(
        tab, std::move(turning), [] {}, [](std::exception_ptr) { ADD_FAILURE(); });
    test::drainEvents(8);
    EXPECT_FALSE(open<PreviewPublicWarning>());
    test::await(book->idle());
    EXPECT_TRUE(current(dev.id).enabled);
    test::await(book->disable(current(dev.id)));
}

} // namespace
} // namespace vt::previews_tab_test
