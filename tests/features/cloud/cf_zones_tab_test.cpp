// The Cloudflare tab over the real zone book, the connection and the fake Cloudflare API: the zone
// list, the DNS view and its dialog, the cache view's purge limit and the security view.
#include "features/cloud/cf_zones_tab.h"

#include "../../app/cloud/cloudflare_zones_fixture.h"
#include "../../ui/kit_fixture.h"
#include "app/core/services.h"
#include "features/cloud/cf_zone_views.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_sub_tab.h"
#include "ui/kit/term_switch.h"
#include "ui/kit/term_text_input.h"

#include <QTest>
#include <QVBoxLayout>

namespace vt::cf_zones_tab_test {
namespace {

using namespace std::chrono_literals;
using cfzones::CacheView;
using cfzones::DnsDialog;
using cfzones::DnsRow;
using cfzones::DnsView;
using cfzones::RuleDialog;
using cfzones::SecurityView;
using test::FakeCloudflare;
using test::spinUntil;
using OJson = FakeCloudflare::Json;

// Decodes as UTF-8 so that the Korean literals below compare equal to what the widgets show; the
// same helper also wraps plain ids and object names.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds one DNS record in the JSON shape the fake API serves. The default ttl of 1 is the value
// that ttlLabel shows as "자동".
OJson record(const char *id, const char *type, const char *name, const char *content, bool proxied = false, int ttl = 1,
             const char *comment = "")
{
    const std::string t = type;
    // Derived from the type alone, so a caller can make a record that is proxied yet not
    // proxiable. CacheWithoutProxiedHosts uses this with a TXT record.
    const bool proxiable = t == "A" || t == "AAAA" || t == "CNAME";
    OJson out{{"id", id},           {"type", type}, {"name", name},       {"content", content},
              {"comment", comment}, {"ttl", ttl},   {"proxied", proxied}, {"proxiable", proxiable}};
    // Only MX records carry a priority. The 10 reappears in the DNS test, where r5 reads
    // "mail.alpha.org (10)".
    if (t == "MX")
        out["priority"] = 10;
    return out;
}

// Fixture for the tests that need the whole tab. The base supplies the zone book, the connection,
// the clock and the fake API; this class registers them as services, scripts default replies for
// the zones Y and Z, and hosts the tab in a themed window. A test first changes the replies it
// cares about, then calls open(), drives the widgets, and checks both what they show and which
// requests the fake received.
class CfZonesTabTest : public test::CloudflareZonesFixture
{
protected:
    void SetUp() override
    {
        CloudflareZonesFixture::SetUp();
        // A fatal assertion in the base's SetUp only leaves that function, so without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // Only raw pointers are handed over here: the base's smart pointers keep owning the
        // connection and the book, so both must outlive the widgets that use them.
        services.provide<CloudflareConnection>(s("CloudflareConnection"), connection.get(),
                                               ProvisionForm::changeNotifying);
        services.provide<CfZoneBook>(s("CfZoneBook"), zones.get(), ProvisionForm::changeNotifying);
        // The shared clock lets tests move the purge countdown forward by hand instead of waiting
        // out a real minute.
        services.lend<Clock>(&clock);
        // Y starts at a normal level and Z under attack, which gives the list one row without the
        // attack badge and one with it. A test that needs another level routes the same path again
        // before it opens the tab.
        fake.route("GET", "zones/Y/settings/security_level", FakeCloudflare::ok(OJson{{"value", "medium"}}));
        fake.route("GET", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "under_attack"}}));
        fake.route("GET", "zones/Y/firewall/access_rules/rules", FakeCloudflare::ok(OJson::array()));
        // The records cover one case each: r1 and r2 share a name, r3 belongs to the tunnel and is
        // locked, r4 has a type the dialog cannot edit, r5 has a priority, r6 holds markup as
        // text, and r7 is unproxied with a TTL the picker does not offer.
        fake.serveDnsZone(
            "Y", {record("r1", "A", "www.alpha.org", "1.2.3.4", true),
                  record("r2", "AAAA", "www.alpha.org", "2001:db8::1", true),
                  record("r3", "CNAME", "p.alpha.org", "t.cfargotunnel.com", true, 1, "velmar-term · 미리보기"),
                  record("r4", "SRV", "_sip._tcp.alpha.org", "10 5 5060 sip.alpha.org"),
                  record("r5", "MX", "alpha.org", "mail.alpha.org"),
                  record("r6", "TXT", "note.alpha.org", "<b>x</b>", false, 14400, "손으로 적은 메모"),
                  record("r7", "A", "api.alpha.org", "5.6.7.8", false, 14400)});
    }
    // The order matters: the widgets go first, then open requests are let through, and only then
    // does the base take down the objects that both depend on.
    void TearDown() override
    {
        tab.clear();
        window.reset();
        letRequestsLand();
        CloudflareZonesFixture::TearDown();
    }

    // Builds the window, the context and the tab anew, and may be called several times in one
    // test. Each call destroys the previous widgets, so view, row and dialog pointers taken
    // earlier must be fetched again. The book and the fake API stay, so records added or deleted
    // before remain so. The default size gives the wide DNS layout, 700 pixels the narrow one.
    CfZonesTab *open(std::optional<QString> zone = std::nullopt, QSize size = {1200, 760},
                     Brightness look = Brightness::light)
    {
        tab.clear();
        // Reset before the assignment: make_unique would otherwise build the new host while the
        // old one was still alive.
        window.reset();
        window = std::make_unique<test::ThemedHost>(look, size);
        context = std::make_unique<ShellContext>(ShellContext{services, window->catalogue, [](const QUrl &) {}});
        tab = new CfZonesTab(
            *context, [this] { ++connects; }, std::move(zone));
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(24, 24, 24, 24);
        // The layout makes the window the tab's parent, so the window deletes the tab and the
        // QPointer turns null by itself.
        column->addWidget(tab);
        window->show();
        settle();
        return tab;
    }
    // Runs queued events so that widgets catch up with a change. It does not check that a reply
    // has arrived; tests wait for that with spinUntil on a condition and then settle before they
    // read the widgets.
    static void settle() { test::drainEvents(12); }
    // A null widget fails the test, but the assertion only leaves this helper and the calling test
    // runs on. Events are drained after the click, so a dialog it opens can be looked up at once.
    static void click(QWidget *w)
    {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
    // Null when another sub-tab is showing or the tab is gone, which lets a test both check the
    // kind of view and use it. Call it again after a change of zone or sub-tab, since the view is
    // then a different object.
    template<typename V>
    V *view() const
    {
        return tab ? qobject_cast<V *>(tab->view()) : nullptr;
    }
    template<typename W = QWidget>
    W *child(const char *name) const
    {
        return window->window.findChild<W *>(QString::fromUtf8(name));
    }
    // Searches the whole window for a route that still counts as open. Closed routes are skipped
    // because they can still be among the window's children, and null therefore means that no
    // dialog is up.
    QWidget *openDialog() const
    {
        for (DialogRoute *route : window->window.findChildren<DialogRoute *>()) {
            if (!route->isClosed() && route->dialog())
                return route->dialog();
        }
        return nullptr;
    }
    QString dialogTitle() const
    {
        auto *d = qobject_cast<TermDialog *>(openDialog());
        return d ? d->titleText()->text() : QString();
    }
    // Presses a button of the confirmation on screen, found by object name so that it works
    // whatever the button's label is.
    void answer(bool yes)
    {
        QWidget *d = openDialog();
        ASSERT_TRUE(d);
        click(d->findChild<QWidget *>(yes ? s("confirmOk") : s("confirmCancel")));
    }
    void snapshot(const QString &name) { test::saveSnapshot(&window->window, name, window->window.size()); }
    // Names come in the order in which the rows are found as children, and the list test compares
    // that order too.
    QStringList zoneRowNames() const
    {
        QStringList out;
        for (auto *row : tab->zoneList()->findChildren<cfzones::ZoneRow *>())
            out << row->accessibleName();
        return out;
    }
    // Looks up by id because names are not unique: the list holds two rows called "example.com".
    // Null when no row has the id.
    cfzones::ZoneRow *zoneRow(const char *id) const
    {
        for (auto *row : tab->zoneList()->findChildren<cfzones::ZoneRow *>()) {
            if (row->zoneId() == s(id))
                return row;
        }
        return nullptr;
    }

    Services services;
    std::unique_ptr<test::ThemedHost> window;
    std::unique_ptr<ShellContext> context;
    QPointer<CfZonesTab> tab;
    // Counts runs of the callback given to the tab, so the test can tell that the button of the
    // empty state called it exactly once.
    int connects = 0;
};

TEST(CfZonesTexts, TtlLabelsFailureTextsAndLevelNames)
{
    const AppLocalizationsKo l10n;
    // Each unit is cut down, not rounded: 3599 s is 59.98 minutes and reads "59분", 86399 s is just
    // under 24 hours and reads "23시간", and 59 s reads "0분". The values 1 and 0 both read "자동".
    const std::pair<std::int64_t, const char *> ttls[] = {{1, "자동"},    {59, "0분"},     {120, "2분"},
                                                          {3599, "59분"}, {3600, "1시간"}, {86399, "23시간"},
                                                          {86400, "1일"}, {172800, "2일"}, {0, "자동"}};
    for (const auto &[seconds, label] : ttls)
        EXPECT_EQ(ttlLabel(l10n, seconds), s(label)) << seconds;

    using K = CloudflareFailureKind;
    // The cases fix which detail wins. The offline and forbidden kinds have texts of their own,
    // and the 403 ignores its message "no". The others show the message if there is one, else the
    // status and the code, as in "400 81057", or whichever of the two is known.
    const struct {
        CloudflareFailure failure;
        const char *text;
    } whys[] = {
        {{K::offline, {}, {}, {}}, "Cloudflare 에 닿지 않아요. 인터넷 연결을 확인한 뒤 다시 확인해 주세요."},
        {{K::forbidden, 403, 9109, s("no")}, "토큰에 DNS · Edit 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요."},
        {{K::other, {}, {}, s("locked")}, "Cloudflare 가 거절했어요 — locked"},
        {{K::other, 400, 81057, {}}, "Cloudflare 가 거절했어요 — 400 81057"},
        {{K::unauthorized, 401, {}, {}}, "Cloudflare 가 거절했어요 — 401"},
        {{K::other, {}, 7003, {}}, "Cloudflare 가 거절했어요 — 7003"},
    };
    for (const auto &w : whys)
        EXPECT_EQ(cfWhy(l10n, w.failure), s(w.text));

    // A level the app does not know, here "weird", falls back to the name for "medium" instead of
    // showing the raw value.
    const std::pair<const char *, const char *> levels[] = {
        {"off", "끔"},    {"essentially_off", "거의 끔"}, {"low", "낮음"},  {"medium", "보통"},
        {"high", "높음"}, {"under_attack", "공격 대응"},  {"weird", "보통"}};
    for (const auto &[value, name] : levels)
        EXPECT_EQ(secLevelName(l10n, s(value)), s(name));
}

TEST_F(CfZonesTabTest, ZoneListChoiceBadgesAndTheEmptyState)
{
    link("tok-b", checkWith("B", {{s("B0"), s("quiet.net"), {}, false}}));
    // A route zone that no link lists falls back to the first active zone.
    open(s("nowhere"));
    // Waits for the level of Z although Y is the chosen zone: the badges need the levels of zones
    // that are not open.
    ASSERT_TRUE(spinUntil([&] { return zones->levelOf(s("Z")).has_value(); }));
    settle();
    EXPECT_EQ(tab->zoneId(), s("Y"));
    EXPECT_EQ(zoneRowNames(), (QStringList{s("alpha.org"), s("example.com"), s("example.com"), s("quiet.net")}));
    EXPECT_TRUE(zoneRow("Y")->isChosen());
    EXPECT_TRUE(zoneRow("Z0")->findChild<QWidget *>(s("cfZonePending")));
    EXPECT_FALSE(zoneRow("Z")->findChild<QWidget *>(s("cfZonePending")));
    EXPECT_TRUE(zoneRow("Z")->findChild<QWidget *>(s("cfZoneAttack")));
    EXPECT_FALSE(zoneRow("Y")->findChild<QWidget *>(s("cfZoneAttack")));
    ASSERT_TRUE(view<DnsView>());
    EXPECT_EQ(view<DnsView>()->objectName(), s("dns-Y"));

    // Another zone keeps the sub-tab but starts the view afresh (the search is empty again).
    view<DnsView>()->setSearch(s("www"));
    // The search text set just above must not survive this click, or the rows of Z would be
    // filtered by a word typed for Y.
    click(zoneRow("Z"));
    ASSERT_TRUE(view<DnsView>());
    EXPECT_EQ(view<DnsView>()->objectName(), s("dns-Z"));
    EXPECT_TRUE(view<DnsView>()->searchField()->text().isEmpty());
    tab->selectTab(CfZoneTab::cache);
    click(zoneRow("Y"));
    ASSERT_TRUE(view<CacheView>());
    EXPECT_EQ(view<CacheView>()->objectName(), s("cache-Y"));
    EXPECT_EQ(tab->current(), CfZoneTab::cache);

    // A route zone that is listed is chosen, even an inactive one.
    open(s("Z0"));
    EXPECT_EQ(tab->zoneId(), s("Z0"));

    // No link left: only the empty state, whose button runs the page's callback.
    test::await(connection->disconnect(linkA));
    // The first link is already gone when links() is read here, so front() is the one made at the
    // start of this test.
    test::await(connection->disconnect(connection->links().front().id));
    settle();
    ASSERT_TRUE(tab->emptyState()->isVisible());
    EXPECT_EQ(tab->emptyState()->titleText()->text(), s("Cloudflare 계정을 연결하면 존이 여기에"));
    click(child("cfConnect"));
    EXPECT_EQ(connects, 1);
}

TEST_F(CfZonesTabTest, DnsRowsFilterLockAndDelete)
{
    open(s("Y"));
    DnsView *dns = view<DnsView>();
    ASSERT_TRUE(dns);
    // The view exists before its records arrive, so the test waits for all seven from SetUp before
    // it looks up a row.
    ASSERT_TRUE(spinUntil([&] { return dns->rows().size() == 7; }));
    EXPECT_TRUE(dns->isWide());

    DnsRow *locked = dns->row(s("r3"));
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->isLocked());
    EXPECT_FALSE(locked->findChild<QWidget *>(s("cfDnsEdit")));
    EXPECT_FALSE(locked->findChild<QWidget *>(s("cfDnsDelete")));
    auto *lock = locked->findChild<QWidget *>(s("cfDnsLock"));
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->findChildren<StyledText *>().value(0)->text(), s("터널링이 관리해요"));
    // A double click is the second way into the edit dialog, so hiding the buttons is not enough:
    // the lock has to hold here as well.
    QTest::mouseDClick(locked, Qt::LeftButton);
    settle();
    EXPECT_FALSE(openDialog());

    // Unlike the locked row, an SRV record can still be deleted; only editing is left out, and a
    // hint says where to do it.
    DnsRow *srv = dns->row(s("r4"));
    EXPECT_FALSE(srv->findChild<QWidget *>(s("cfDnsEdit")));
    EXPECT_EQ(srv->findChild<QWidget *>(s("cfDnsHint"))->toolTip(), s("이 유형은 Cloudflare 대시보드에서 고쳐요"));
    EXPECT_TRUE(srv->findChild<QWidget *>(s("cfDnsDelete")));
    EXPECT_EQ(dns->row(s("r5"))->findChild<StyledText *>(s("cfDnsContent"))->text(), s("mail.alpha.org (10)"));
    // Contents are plain text: tags stay as typed.
    EXPECT_EQ(dns->row(s("r6"))->findChild<StyledText *>(s("cfDnsContent"))->text(), s("<b>x</b>"));
    EXPECT_EQ(dns->row(s("r6"))->findChild<StyledText *>(s("cfDnsTtl"))->text(), s("4시간"));
    EXPECT_EQ(dns->row(s("r1"))->findChild<StyledText *>(s("cfDnsName"))->text(), s("www"));
    EXPECT_EQ(dns->row(s("r5"))->findChild<StyledText *>(s("cfDnsName"))->text(), s("alpha.org"));
    snapshot(s("cf_zones_dns_1200_light"));

    // Search ignores case; no match and no record read differently.
    dns->setSearch(s("  WWW "));
    // The spaces are trimmed and the case ignored, which leaves r1 and r2. The next search,
    // "5.6.7", matches no name and finds r7 by its content.
    settle();
    EXPECT_EQ(dns->rows().size(), 2);
    dns->setSearch(s("5.6.7"));
    settle();
    EXPECT_EQ(dns->rows().size(), 1);
    dns->setSearch(s("nothing-here"));
    settle();
    ASSERT_TRUE(dns->message());
    EXPECT_EQ(dns->message()->text(), s("찾는 레코드가 없어요."));
    dns->setSearch({});
    settle();

    // Delete asks; "취소" sends nothing, "지우기" deletes.
    fake.clearRequests();
    click(dns->row(s("r1"))->findChild<QWidget *>(s("cfDnsDelete")));
    EXPECT_EQ(dialogTitle(), s("www A 레코드를 지울까요?"));
    answer(false);
    EXPECT_TRUE(fake.requestsTo("DELETE", "zones/Y/dns_records/r1").empty());
    click(dns->row(s("r1"))->findChild<QWidget *>(s("cfDnsDelete")));
    answer(true);
    ASSERT_TRUE(spinUntil([&] { return dns->rows().size() == 6; }));
    // The request log was cleared before the cancelled attempt, so a count of one shows that only
    // the confirmed delete was sent.
    EXPECT_EQ(fake.requestsTo("DELETE", "zones/Y/dns_records/r1").size(), 1u);

    // A failed delete shows its reason at the top; the records stay listed.
    fake.answerNext("DELETE", "zones/Y/dns_records/r2", FakeCloudflare::failure(400, 1004, "DNS Validation Error"));
    click(dns->row(s("r2"))->findChild<QWidget *>(s("cfDnsDelete")));
    answer(true);
    ASSERT_TRUE(spinUntil([&] { return dns->failure().has_value(); }));
    settle();
    EXPECT_TRUE(dns->errorNote()->isVisible());
    EXPECT_EQ(dns->errorNote()->text(), s("Cloudflare 가 거절했어요 — DNS Validation Error"));
    EXPECT_EQ(dns->rows().size(), 6);

    // The new window destroys the view behind dns, so the checks from here on fetch the view again
    // on each use.
    open(s("Y"), {700, 640});
    ASSERT_TRUE(spinUntil([&] { return view<DnsView>() && view<DnsView>()->rows().size() == 6; }));
    EXPECT_FALSE(view<DnsView>()->isWide());
    EXPECT_FALSE(view<DnsView>()->row(s("r3"))->findChildren<StyledText *>().contains(nullptr));
    snapshot(s("cf_zones_dns_700_light"));
    open(s("Y"), {1200, 760}, Brightness::dark);
    ASSERT_TRUE(spinUntil([&] { return view<DnsView>() && view<DnsView>()->rows().size() == 6; }));
    snapshot(s("cf_zones_dns_1200_dark"));
}

TEST(CfDnsDialog, ContentChecksPriorityAndNames)
{
    test::ThemedHost host;
    const AppLocalizationsKo &l10n = host.catalogue;
    const struct {
        const char *type;
        const char *content;
        bool ok;
    } contents[] = {
        {"A", "1.2.3.4", true},        {"A", "256.1.1.1", false},
        {"A", "1.2.3", false},         {"A", "", true},
        {"AAAA", "2001:db8::1", true}, {"AAAA", "1.2.3.4", false},
        {"CNAME", "host", false},      {"CNAME", "a.b.", true},
        {"CNAME", "a-.b", false},      {"MX", "mail.example.com", true},
        {"NS", "ns1", false},          {"TXT", "아무 글 <b>", true},
    };
    for (const auto &c : contents) {
        SCOPED_TRACE(std::string(c.type) + " " + c.content);
        // A new dialog for each case keeps the type and text of one case from affecting the next.
        // Without a record to edit it acts as the dialog for a new one.
        DnsDialog dialog(l10n, std::nullopt, s("example.com"));
        dialog.setType(s(c.type));
        dialog.contentField()->setText(s(c.content));
        EXPECT_EQ(!dialog.contentError(), c.ok);
        EXPECT_EQ(dialog.contentField()->hasError(), !c.ok);
        // Empty content is a state of its own: it shows no error, yet it cannot be saved. For
        // {"A", ""} ok is true but *c.content is the closing zero byte, so no callback is
        // expected.
        EXPECT_EQ(dialog.saveButton()->hasCallback(), c.ok && *c.content);
    }
    DnsDialog a(l10n, std::nullopt, s("example.com"));
    a.contentField()->setText(s("256.1.1.1"));
    EXPECT_EQ(a.contentError(), s("IPv4 주소 꼴이 맞지 않아요"));

    // An MX priority outside 0..65535 or not a whole number blocks saving without an error text.
    DnsDialog mx(l10n, std::nullopt, s("example.com"));
    mx.setType(s("MX"));
    mx.contentField()->setText(s("mail.example.com"));
    for (const char *bad : {"65536", "-1", "1.5", ""}) {
        mx.priorityField()->setText(s(bad));
        EXPECT_FALSE(mx.draft()) << bad;
        EXPECT_FALSE(mx.contentError());
    }
    mx.priorityField()->setText(s(" 20 "));
    ASSERT_TRUE(mx.draft());
    EXPECT_EQ(mx.draft()->priority, 20);
    EXPECT_FALSE(mx.draft()->proxied); // the switch was on for "A"

    // An empty name, "@" and the zone's own name all mean the zone itself. A bare label gets the
    // zone appended, and a name that already ends in the zone is lowercased, loses its final dot
    // and is not extended a second time.
    const std::pair<const char *, const char *> names[] = {{"", "example.com"},
                                                           {"@", "example.com"},
                                                           {"example.com", "example.com"},
                                                           {"www", "www.example.com"},
                                                           {"WWW.Example.COM.", "www.example.com"}};
    for (const auto &[typed, full] : names) {
        DnsDialog d(l10n, std::nullopt, s("example.com"));
        d.nameField()->setText(s(typed));
        // The name can only be read from a complete draft, so valid content is filled in first.
        d.contentField()->setText(s("1.2.3.4"));
        EXPECT_EQ(d.draft()->name, s(full)) << typed;
    }
}

TEST_F(CfZonesTabTest, DnsDialogSavesProxyAndTtlAsShown)
{
    open(s("Y"));
    DnsView *dns = view<DnsView>();
    ASSERT_TRUE(spinUntil([&] { return dns->rows().size() == 7; }));

    // A new A record starts proxied with the TTL hidden; saved, it reaches Cloudflare with ttl 1.
    click(dns->addButton());
    auto *dialog = qobject_cast<DnsDialog *>(openDialog());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText()->text(), s("레코드 만들기"));
    EXPECT_TRUE(dialog->proxySwitch()->value());
    EXPECT_FALSE(dialog->ttlRow()->isVisibleTo(dialog));
    // Chosen while the proxy is on, so it must have no effect: the request checked below carries
    // ttl 1, not 300.
    dialog->setTtl(300);
    dialog->nameField()->setText(s("new"));
    dialog->contentField()->setText(s("1.2.3"));
    settle();
    EXPECT_TRUE(dialog->contentErrorText()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->saveButton()->hasCallback());
    snapshot(s("cf_zones_dns_dialog_error_light"));
    dialog->contentField()->setText(s("9.9.9.9"));
    click(dialog->saveButton());
    ASSERT_TRUE(spinUntil([&] { return !fake.requestsTo("POST", "zones/Y/dns_records").empty(); }));
    const OJson created = OJson::parse(fake.requestsTo("POST", "zones/Y/dns_records").at(0).body);
    EXPECT_EQ(created["name"], "new.alpha.org");
    EXPECT_EQ(created["proxied"], true);
    EXPECT_EQ(created["ttl"], 1);
    ASSERT_TRUE(spinUntil([&] { return dns->rows().size() == 8; }));

    // Proxy off shows the TTL picker at "자동".
    click(dns->addButton());
    dialog = qobject_cast<DnsDialog *>(openDialog());
    ASSERT_TRUE(dialog);
    dialog->setProxied(false);
    EXPECT_TRUE(dialog->ttlRow()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->ttlPicker()->currentLabel(), s("자동"));
    click(dialog->findChild<QWidget *>(s("cfDnsCancel")));

    // An unproxied record with a TTL outside the choices shows "자동" yet keeps its TTL.
    fake.clearRequests();
    // r7 has a TTL of 14400 seconds. If saving took the TTL from the label in the picker, editing
    // the address alone would quietly reset it to automatic.
    click(dns->row(s("r7"))->findChild<QWidget *>(s("cfDnsEdit")));
    dialog = qobject_cast<DnsDialog *>(openDialog());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText()->text(), s("레코드 고치기"));
    EXPECT_EQ(dialog->nameField()->text(), s("api"));
    EXPECT_EQ(dialog->ttlPicker()->currentLabel(), s("자동"));
    EXPECT_EQ(dialog->draft()->ttl, 14400);
    dialog->contentField()->setText(s("5.6.7.9"));
    click(dialog->saveButton());
    ASSERT_TRUE(spinUntil([&] { return !fake.requestsTo("PATCH", "zones/Y/dns_records/r7").empty(); }));
    // The whole body is compared, so this also fails if unchanged fields are sent along. Only the
    // content differs from the stored record, and the name and the TTL must stay out.
    EXPECT_EQ(OJson::parse(fake.requestsTo("PATCH", "zones/Y/dns_records/r7").at(0).body),
              (OJson{{"content", "5.6.7.9"}}));

    // A double click opens an editable row; the dark dialog picture.
    window.reset();
    open(s("Y"), {1200, 760}, Brightness::dark);
    // Eight rows are the seven from SetUp and the one created above, which the fake still serves.
    ASSERT_TRUE(spinUntil([&] { return view<DnsView>() && view<DnsView>()->rows().size() == 8; }));
    QTest::mouseDClick(view<DnsView>()->row(s("r5")), Qt::LeftButton);
    settle();
    dialog = qobject_cast<DnsDialog *>(openDialog());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->priorityRow()->isVisibleTo(dialog));
    dialog->contentField()->setText(s("mail"));
    settle();
    snapshot(s("cf_zones_dns_dialog_error_dark"));
}

TEST_F(CfZonesTabTest, CachePurgesCountDownTheLimit)
{
    fake.route("POST", "zones/Y/purge_cache", FakeCloudflare::ok(OJson{{"id", "Y"}}));
    open(s("Y"));
    tab->selectTab(CfZoneTab::cache);
    settle();
    CacheView *cache = view<CacheView>();
    ASSERT_TRUE(cache);
    // The host chips are derived from the zone's DNS records, so they appear only once those have
    // loaded.
    ASSERT_TRUE(spinUntil([&] { return !cache->hosts().isEmpty(); }));
    settle();
    // Two proxied records of one name give one chip; the tunnel's CNAME is proxied too.
    EXPECT_EQ(cache->hosts(), (QStringList{s("p.alpha.org"), s("www.alpha.org")}));
    EXPECT_FALSE(cache->purgeHostsButton()->hasCallback());
    cache->toggleHost(s("www.alpha.org"));
    cache->toggleHost(s("p.alpha.org"));
    EXPECT_TRUE(cache->purgeHostsButton()->hasCallback());

    // Cloudflare's 429 shows the limit and keeps the chosen hosts.
    fake.answerNext("POST", "zones/Y/purge_cache", FakeCloudflare::failure(429, 971, "Please wait"));
    click(cache->purgeHostsButton());
    EXPECT_EQ(dialogTitle(), s("호스트 2개의 캐시를 지울까요?"));
    answer(true);
    ASSERT_TRUE(spinUntil([&] { return cache->message().has_value(); }));
    EXPECT_EQ(cache->message(), s("무료 요금제는 1분에 5번까지예요."));
    EXPECT_FALSE(cache->messageIsSuccess());
    // The choice keeps the order of the clicks, www before p, while hosts() lists the names
    // alphabetically.
    EXPECT_EQ(cache->chosen(), (QStringList{s("www.alpha.org"), s("p.alpha.org")}));
    EXPECT_FALSE(cache->purgeAllButton()->hasCallback());
    // A single purge has been sent so far, yet the full 60 seconds apply: the refusal from
    // Cloudflare counts as the limit being reached, whatever the app itself has counted.
    EXPECT_EQ(cache->limitLine()->text(), s("무료 요금제는 1분에 5번까지예요. 60초 뒤에 다시 할 수 있어요."));

    // The wait counts down each second and never shows 0; then both buttons come back.
    clock.advance(1s);
    settle();
    EXPECT_EQ(cache->limitLine()->text(), s("무료 요금제는 1분에 5번까지예요. 59초 뒤에 다시 할 수 있어요."));
    // 1 s and 58.5 s make 59.5 s, which leaves half a second. It is rounded up to 1, so the line
    // does not promise a purge that is still blocked.
    clock.advance(58500ms);
    settle();
    EXPECT_EQ(cache->limitLine()->text(), s("무료 요금제는 1분에 5번까지예요. 1초 뒤에 다시 할 수 있어요."));
    // Now 60.5 s have passed since the refusal, so the wait is over and the line goes back to the
    // plain rule.
    clock.advance(1s);
    settle();
    EXPECT_EQ(cache->limitLine()->text(), s("무료 요금제는 1분에 5번까지예요."));
    EXPECT_TRUE(cache->purgeAllButton()->hasCallback());

    // A successful host purge empties the choice; "취소" purges nothing.
    click(cache->purgeHostsButton());
    // The hosts chosen before the refusal are still chosen, so the purge works without picking
    // them again. It is also the first of the five that fill the limit further down.
    answer(true);
    ASSERT_TRUE(spinUntil([&] { return cache->messageIsSuccess(); }));
    EXPECT_EQ(cache->message(), s("접수됐어요 — 곧 전 세계에서 지워져요."));
    EXPECT_TRUE(cache->chosen().isEmpty());
    // The log still holds the refused and the successful purge, so the cancelled one is checked
    // against this count and not against zero.
    const std::size_t sent = fake.requestsTo("POST", "zones/Y/purge_cache").size();
    click(cache->purgeAllButton());
    EXPECT_EQ(dialogTitle(), s("alpha.org 의 캐시를 모두 지울까요?"));
    answer(false);
    EXPECT_EQ(fake.requestsTo("POST", "zones/Y/purge_cache").size(), sent);

    // Five purges of the account within a minute disable both buttons, on any zone of it.
    for (int i = 0; i < 4; ++i)
        ASSERT_FALSE(test::await(zones->purge(target("Y"), true)));
    // The four purges above go straight to the book, past the page. With the successful host purge
    // they make five at the same clock time, and the page has to notice them through the book.
    settle();
    EXPECT_FALSE(cache->purgeAllButton()->hasCallback());
    // The successful purge emptied the choice, which would disable this button anyway. Choosing a
    // host again makes the limit the only reason left.
    cache->toggleHost(s("www.alpha.org"));
    EXPECT_FALSE(cache->purgeHostsButton()->hasCallback());
    // 59.5 s remain after this step, shown as 60 by the same rounding up.
    clock.advance(500ms);
    settle();
    EXPECT_EQ(cache->limitLine()->text(), s("무료 요금제는 1분에 5번까지예요. 60초 뒤에 다시 할 수 있어요."));
    snapshot(s("cf_zones_cache_1200_light"));
    open(s("Y"), {700, 640}, Brightness::dark);
    tab->selectTab(CfZoneTab::cache);
    ASSERT_TRUE(spinUntil([&] { return view<CacheView>() && !view<CacheView>()->hosts().isEmpty(); }));
    settle();
    snapshot(s("cf_zones_cache_700_dark"));
}

TEST_F(CfZonesTabTest, CacheWithoutProxiedHosts)
{
    // Neither record may give a host: z1 is not proxied, and z2 is marked proxied but its type
    // cannot be, so the proxied flag alone does not count.
    fake.serveDnsZone("Z",
                      {record("z1", "A", "example.com", "1.2.3.4"), record("z2", "TXT", "t.example.com", "x", true)});
    open(s("Z"));
    tab->selectTab(CfZoneTab::cache);
    // An empty list means something only after the records have arrived; before that there would
    // be no hosts in either case.
    ASSERT_TRUE(spinUntil([&] { return zones->recordsOf(s("Z")).has_value(); }));
    settle();
    EXPECT_TRUE(child("cfNoHosts"));
    EXPECT_FALSE(view<CacheView>()->purgeHostsButton()->hasCallback());
}

TEST_F(CfZonesTabTest, SecurityAttackSwitchAndRules)
{
    fake.route("GET", "zones/Y/settings/security_level", FakeCloudflare::ok(OJson{{"value", "high"}}));
    fake.route("PATCH", "zones/Y/settings/security_level", FakeCloudflare::ok(OJson{{"value", "under_attack"}}));
    // Three rules for three kinds of row: k1 belongs to the zone, k2 has the account as its scope
    // and can only be viewed, and k3 has no notes at all.
    fake.route("GET", "zones/Y/firewall/access_rules/rules",
               FakeCloudflare::ok(OJson::array({
                   {{"id", "k1"}, {"mode", "block"}, {"configuration", {{"value", "1.2.3.4"}}}, {"notes", "봇"}},
                   {{"id", "k2"},
                    {"mode", "whitelist"},
                    {"configuration", {{"value", "10.0.0.0/24"}}},
                    {"notes", "사무실"},
                    {"scope", {{"type", "account"}}}},
                   {{"id", "k3"}, {"mode", "managed_challenge"}, {"configuration", {{"value", "2001:db8::/48"}}}},
               })));
    fake.route(
        "POST", "zones/Y/firewall/access_rules/rules",
        FakeCloudflare::ok(OJson{{"id", "k4"}, {"mode", "whitelist"}, {"configuration", {{"value", "9.9.9.9"}}}}));
    open(s("Y"));
    tab->selectTab(CfZoneTab::security);
    SecurityView *sec = view<SecurityView>();
    ASSERT_TRUE(sec);
    ASSERT_TRUE(spinUntil([&] { return sec->attackSwitch() && sec->rulesTable(); }));
    settle();
    // The text names the level that switching off would return to. It says "보통" here although the
    // zone is at "high"; once the mode has been switched on below, it names the level the zone had
    // before, "높음".
    EXPECT_TRUE(sec->attackText()->text().contains(s("보안 수준(보통)으로")));
    EXPECT_FALSE(sec->attackSwitch()->value());
    EXPECT_TRUE(sec->attackSwitch()->isEnabled());

    // Rules: an account rule shows its text and a lock, no delete.
    QStringList notes;
    for (auto *n : sec->rulesTable()->findChildren<StyledText *>(s("cfRuleNotes")))
        notes << n->text();
    EXPECT_EQ(notes, (QStringList{s("봇"), s("사무실 · 계정 규칙 — Cloudflare 에서 다뤄요"), QString()}));
    // Three rules less the one of the account leave two delete buttons.
    EXPECT_EQ(sec->rulesTable()->findChildren<QWidget *>(s("cfRuleDelete")).size(), 2);
    EXPECT_EQ(sec->rulesTable()->findChildren<QWidget *>(s("cfRuleLock")).size(), 1);
    snapshot(s("cf_zones_security_1200_light"));

    // On asks first; "취소" changes nothing.
    fake.clearRequests();
    sec->toggle(true);
    settle();
    EXPECT_EQ(dialogTitle(), s("alpha.org 에 공격 대응 모드를 켤까요?"));
    answer(false);
    EXPECT_TRUE(fake.requestsTo("PATCH", "zones/Y/settings/security_level").empty());
    EXPECT_FALSE(sec->attackSwitch()->value());
    sec->toggle(true);
    settle();
    answer(true);
    // The switch is read again on every pass, with a null check, because the view does not have
    // one at all times. The busy check keeps the test from reading it in the middle of a change.
    ASSERT_TRUE(spinUntil([&] { return !sec->isBusy() && sec->attackSwitch() && sec->attackSwitch()->value(); }));
    settle();
    EXPECT_TRUE(sec->attackText()->text().contains(s("보안 수준(높음)으로")));
    EXPECT_TRUE(zoneRow("Y")->findChild<QWidget *>(s("cfZoneAttack")));
    // Off asks nothing.
    fake.route("PATCH", "zones/Y/settings/security_level", FakeCloudflare::ok(OJson{{"value", "high"}}));
    // The PATCH route above now answers "high". A scripted reply does not depend on the request,
    // so the earlier one would have reported the attack mode again.
    sec->toggle(false);
    settle();
    EXPECT_FALSE(openDialog());
    ASSERT_TRUE(spinUntil([&] { return !sec->isBusy() && sec->attackSwitch() && !sec->attackSwitch()->value(); }));

    // A rule change that fails shows the firewall text at the top.
    fake.answerNext("DELETE", "zones/Y/firewall/access_rules/rules/k1", FakeCloudflare::failure(403, 10000, "no"));
    // Entry 0 is k1, the rule whose DELETE has just been set to fail.
    sec->deleteRule(zones->rulesOf(s("Y"))->at(0));
    settle();
    EXPECT_EQ(dialogTitle(), s("1.2.3.4 규칙을 지울까요?"));
    answer(true);
    ASSERT_TRUE(spinUntil([&] { return sec->failure().has_value(); }));
    // The same kind of refusal names a different permission for each area: firewall rules here,
    // DNS in cfWhy.
    EXPECT_EQ(sec->failure(), s("토큰에 Firewall Services · Edit 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요."));

    // "허용" asks again; "취소" there creates nothing, "허용" creates the rule.
    sec->addRule();
    settle();
    auto *rule = qobject_cast<RuleDialog *>(openDialog());
    ASSERT_TRUE(rule);
    rule->setMode(s("whitelist"));
    // The spaces around the address are dropped, as the title of the confirmation below shows.
    rule->ipField()->setText(s(" 9.9.9.9 "));
    settle();
    EXPECT_TRUE(rule->allowNote()->isVisibleTo(rule));
    snapshot(s("cf_zones_rule_dialog_light"));
    click(rule->saveButton());
    EXPECT_EQ(dialogTitle(), s("9.9.9.9 를 허용할까요?"));
    answer(false);
    EXPECT_TRUE(fake.requestsTo("POST", "zones/Y/firewall/access_rules/rules").empty());
    sec->addRule();
    settle();
    rule = qobject_cast<RuleDialog *>(openDialog());
    rule->setMode(s("whitelist"));
    rule->ipField()->setText(s("9.9.9.9"));
    rule->memoField()->setText(s(" 내 서버 "));
    click(rule->saveButton());
    answer(true);
    ASSERT_TRUE(spinUntil([&] { return !fake.requestsTo("POST", "zones/Y/firewall/access_rules/rules").empty(); }));
    // The full body is compared: a single address is sent with the target "ip", and the memo
    // arrives without its outer spaces.
    EXPECT_EQ(OJson::parse(fake.requestsTo("POST", "zones/Y/firewall/access_rules/rules").at(0).body),
              (OJson{{"mode", "whitelist"},
                     {"configuration", {{"target", "ip"}, {"value", "9.9.9.9"}}},
                     {"notes", "내 서버"}}));
    // The message from the failed delete is still up at this point, and the rule that was created
    // successfully has to clear it.
    ASSERT_TRUE(spinUntil([&] { return !sec->failure(); }));

    open(s("Y"), {700, 640}, Brightness::dark);
    tab->selectTab(CfZoneTab::security);
    ASSERT_TRUE(spinUntil([&] { return view<SecurityView>() && view<SecurityView>()->rulesTable(); }));
    settle();
    snapshot(s("cf_zones_security_700_dark"));
}

// Two ways in which the switch is blocked: for Y the token may not read the settings or the rules,
// and for Z the level can be read but is marked as not editable.
TEST_F(CfZonesTabTest, SecurityFailuresAndALockedPlan)
{
    fake.route("GET", "zones/Y/settings/security_level", FakeCloudflare::failure(403, 9109, "no"));
    fake.route("GET", "zones/Y/firewall/access_rules/rules", FakeCloudflare::failure(403, 9109, "no"));
    fake.route("GET", "zones/Z/settings/security_level",
               FakeCloudflare::ok(OJson{{"value", "medium"}, {"editable", false}}));
    fake.route("GET", "zones/Z/firewall/access_rules/rules", FakeCloudflare::ok(OJson::array()));
    open(s("Y"));
    tab->selectTab(CfZoneTab::security);
    SecurityView *sec = view<SecurityView>();
    ASSERT_TRUE(spinUntil([&] { return zones->ruleErrorOf(s("Y")).has_value(); }));
    settle();
    EXPECT_EQ(sec->attackStatus()->text(),
              s("토큰에 Zone Settings · Edit 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요."));
    EXPECT_FALSE(sec->attackSwitch()->isEnabled());
    EXPECT_FALSE(sec->addButton()->hasCallback());
    // rulesMessage() returns different kinds of widget: a TermNote for a failure, as here, and a
    // StyledText for an empty list, as with Z below. The cast has to match the case or it gives
    // null.
    EXPECT_EQ(qobject_cast<TermNote *>(sec->rulesMessage())->text(),
              s("토큰에 Firewall Services · Edit 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요."));

    click(zoneRow("Z"));
    // The click keeps the security sub-tab but replaces its view, so the pointer is fetched again
    // before it is used.
    sec = view<SecurityView>();
    ASSERT_TRUE(spinUntil([&] { return zones->rulesOf(s("Z")).has_value(); }));
    settle();
    EXPECT_EQ(sec->attackStatus()->text(), s("이 존의 요금제 · 설정에서는 보안 수준을 바꿀 수 없어요."));
    EXPECT_FALSE(sec->attackSwitch()->isEnabled());
    EXPECT_EQ(qobject_cast<StyledText *>(sec->rulesMessage())->text(), s("IP 규칙이 없어요."));
}

TEST(CfRuleDialog, AcceptsAddressesAndTheAllowedRanges)
{
    test::ThemedHost host;
    RuleDialog dialog(host.catalogue);
    EXPECT_EQ(
        dialog.ipLine()->text(),
        s("1.2.3.4 · IPv6 · 범위는 /16 · /24(IPv6 /32 · /48 · /64) — 국가 차단은 Enterprise 만이라 아직 없어요."));
    const std::pair<const char *, bool> values[] = {
        {"1.2.3.4", true},       {"2001:db8::1", true},   {"1.2.3.0/24", true},  {"10.1.0.0/16", true},
        {"2001:db8::/48", true}, {"1.2.3.0/8", false},    {"1.2.3.4/32", false}, {"2001:db8::/40", false},
        {"1.2.3.4/", false},     {"host.example", false},
    };
    for (const auto &[value, ok] : values) {
        // One dialog serves all the values, so a valid address that follows a wrong one must also
        // clear the error.
        dialog.ipField()->setText(s(value));
        EXPECT_EQ(dialog.saveButton()->hasCallback(), ok) << value;
        EXPECT_EQ(dialog.ipField()->hasError(), !ok) << value;
        if (!ok) {
            EXPECT_EQ(dialog.ipLine()->text(), s("IP · 범위 꼴이 맞지 않아요"));
        }
    }
    dialog.ipField()->setText({});
    EXPECT_FALSE(dialog.ipField()->hasError());
    // isVisibleTo asks whether the note would show if the dialog did, so the check works on a
    // dialog that is never opened. The note stays hidden until the mode is switched to allowing.
    EXPECT_FALSE(dialog.allowNote()->isVisibleTo(&dialog));
    dialog.setMode(s("whitelist"));
    EXPECT_TRUE(dialog.allowNote()->isVisibleTo(&dialog));
}

} // namespace
} // namespace vt::cf_zones_tab_test
