/*
 * Checks how an item's JSON becomes the labelled fields that the sync screens show. itemFields()
 * flattens an object into paths with a label, a shown value and a secret flag, and
 * differingFields() pairs two such lists and keeps the fields whose shown values differ. Ids
 * inside an item become names through a lookup, which hostBookNameLookup() joins from three maps
 * and itemNameLookup() takes from the provided host book. Most tests run on literal JSON; the last
 * one starts a real app instance on a local service to fill a host book.
 */
#include "features/sync/item_fields.h"

#include "app/core/services.h"
#include "l10n/app_localizations_ko.h"
#include "support/app_instance.h"
#include "support/qt_printers.h"

#include <QHash>

#include <gtest/gtest.h>

namespace vt {

// Found by GoogleTest through argument-dependent lookup, so it has to stay in the namespace of
// ItemField. It prints the flag as well, since two fields can differ in that alone.
void PrintTo(const ItemField &f, std::ostream *os)
{
    *os << '{' << f.path.toStdString() << " | " << f.label.toStdString() << " | " << f.value.toStdString()
        << (f.secret ? " | secret}" : "}");
}

namespace item_fields_test {
namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The map moves into the returned function, which therefore does not depend on the argument's
// lifetime.
NameLookup namesFrom(QHash<QString, QString> names)
{
    return [names = std::move(names)](const QString &id) -> std::optional<QString> {
        const auto found = names.constFind(id);
        return found == names.constEnd() ? std::nullopt : std::optional(*found);
    };
}

const AppLocalizationsKo ko;

TEST(ItemFields, PathsLabelsAndShownValuesInKeyOrder)
{
    // A host as the host book writes it, with a nested object, list and fields the table skips.
    const Json host = parseJson(QByteArrayLiteral(R"({"name":"web","sort":3,"address":"10.0.0.1","port":22.0,
        "grade":"prod","auth":"key","key_id":"k1","group_id":"g-gone","tags":["db","seoul"],"memo":null,
        "address_changed_at":"2025-01-01","jump":{"enabled":true,"sort":1,"ratio":1.25},
        "ai_account":{"username":"ai","password":"p","auth":"password"},"kestrow.project":[]})"));
    // Knows the key but not the group, so one lookup covers both outcomes: "k1" becomes "deploy
    // key" and "g-gone" reads as missing.
    const NameLookup names = namesFrom({{QStringLiteral("k1"), QStringLiteral("deploy key")}});
    // Fields keep the order of the JSON text. Both sort keys, the outer one and the one in "jump",
    // and address_changed_at get no field. 22.0 shows as 22 while 1.25 keeps its fraction, and
    // null and the empty list both show as a dash. A secret value stays in plain text with its
    // flag set, so hiding it is up to the caller.
    const std::vector<ItemField> expected{
        {"name", s("이름"), "web", false},
        {"address", s("주소"), "10.0.0.1", false},
        {"port", s("포트"), "22", false},
        {"grade", s("등급"), s("운영"), false},
        {"auth", s("인증"), s("SSH 키"), false},
        {"key_id", s("키"), "deploy key", false},
        {"group_id", s("그룹"), s("(지금 없음)"), false},
        {"tags", s("태그"), s("db · seoul"), false},
        {"memo", s("메모"), s("—"), false},
        {"jump.enabled", "jump.enabled", s("켬"), false},
        {"jump.ratio", "jump.ratio", "1.25", false},
        {"ai_account.username", s("AI 용 계정 · 사용자"), "ai", false},
        {"ai_account.password", s("AI 용 계정 · 비밀번호"), "p", true},
        {"ai_account.auth", s("AI 용 계정 · 인증"), s("비밀번호"), false},
        {"kestrow.project", "kestrow.project", s("—"), false},
    };
    EXPECT_EQ(itemFields(ko, ItemKind::host, host, names), expected);

    // Without a lookup every id reads as missing; no object gives no fields.
    EXPECT_EQ(itemFields(ko, ItemKind::host, Json{{"key_id", "k1"}})[0].value, s("(지금 없음)"));
    // An absent copy and a JSON value that is not an object both give an empty list instead of
    // failing.
    EXPECT_TRUE(itemFields(ko, ItemKind::host, std::nullopt).empty());
    EXPECT_TRUE(itemFields(ko, ItemKind::host, Json::array({1, 2})).empty());

    // Kind-specific labels and the settings' own words.
    EXPECT_EQ(itemFields(ko, ItemKind::group, Json{{"parent_id", "g1"}})[0].label, s("위 그룹"));
    EXPECT_EQ(itemFields(ko, ItemKind::sshKey, Json{{"type", "ed25519"}})[0].label, s("종류"));
    EXPECT_EQ(itemFields(ko, ItemKind::knownHost, Json{{"key_type", "ssh-rsa"}})[0].label, s("종류"));
    // The label for "type" belongs to SSH keys; for a host the same key is unknown and is shown as
    // it stands.
    EXPECT_EQ(itemFields(ko, ItemKind::host, Json{{"type", "x"}})[0].label, "type");
    const Json settings = parseJson(QByteArrayLiteral(
        R"({"theme_mode":"system","terminal":{"theme":"night","cursor":"bar","bell":"off","scrollback":5000,
            "option_as_meta":false,"font_family":"D2Coding"},"notify":{"work":true}})"));
    std::vector<std::pair<QString, QString>> shown;
    for (const ItemField &f : itemFields(ko, ItemKind::settings, settings))
        shown.emplace_back(f.label, f.value);
    // A key without a label, such as notify.work, is shown by its path, while its value is still
    // put into words: true reads "켬".
    EXPECT_EQ(shown, (std::vector<std::pair<QString, QString>>{
                         {s("화면 모드"), s("기기 따라")},
                         {s("터미널 · 색 테마"), s("Velmar 밤")},
                         {s("터미널 · 커서"), s("▏ 세로줄")},
                         {s("터미널 · 벨"), s("끔")},
                         {s("터미널 · 스크롤백"), "5000"},
                         {s("터미널 · Alt 키를 Meta 로 (Alt+B · Alt+F 단어 이동 등)"), s("끔")},
                         {s("터미널 · 글꼴"), "D2Coding"},
                         {"notify.work", s("켬")},
                     }));
}

TEST(ItemFields, KindNamesAndSecretKeys)
{
    EXPECT_EQ(itemKindName(ko, ItemKind::settings), s("설정"));
    EXPECT_EQ(itemKindName(ko, ItemKind::cloudflare), s("Cloudflare 계정"));
    EXPECT_EQ(itemKindName(ko, ItemKind::awsAccount), s("AWS 계정"));
    EXPECT_EQ(itemKindName(ko, ItemKind::secretSet), s("비밀 묶음"));
    // A kind without a display name of its own falls back to its stored name.
    EXPECT_EQ(itemKindName(ko, ItemKind::sshKey), "ssh_key");

    // The first six keys are secret by their own name. Below "values" everything is secret
    // whatever its key and depth, so "x" inside "nested" counts too, while "name" beside it does
    // not.
    const Json secrets{{"password", "a"},
                       {"private_key", "b"},
                       {"passphrase", "c"},
                       {"token", "d"},
                       {"secret_access_key", "e"},
                       {"api_token", "f"},
                       {"values", {{"DB_PASSWORD", "g"}, {"nested", {{"x", "h"}}}}},
                       {"name", "i"}};
    std::vector<std::pair<QString, bool>> secret;
    for (const ItemField &f : itemFields(ko, ItemKind::secretSet, secrets))
        secret.emplace_back(f.path, f.secret);
    EXPECT_EQ(secret, (std::vector<std::pair<QString, bool>>{{"password", true},
                                                             {"private_key", true},
                                                             {"passphrase", true},
                                                             {"token", true},
                                                             {"secret_access_key", true},
                                                             {"api_token", true},
                                                             {"values.DB_PASSWORD", true},
                                                             {"values.nested.x", true},
                                                             {"name", false}}));
    // "values" is an ordinary field of any other kind.
    EXPECT_FALSE(itemFields(ko, ItemKind::host, Json{{"values", {{"a", "b"}}}})[0].secret);
}

TEST(ItemFields, DifferingFieldsComparesShownValuesFirstCopyFirst)
{
    const Json first{{"name", "web"}, {"port", 22}, {"memo", "a"}};
    const Json second{{"user", "root"}, {"port", 22.0}, {"name", "api"}};
    // Three pairs come out. "name" differs, "port" drops out, "memo" is only in the first copy and
    // "user" only in the second. Pairs follow the order of the first copy, and fields found only
    // in the second come last, although "user" opens that copy.
    const std::vector<FieldPair> pairs = differingFields(ko, ItemKind::host, first, second);
    // Fatal, because the lines below index the pairs.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first->path, "name");
    EXPECT_EQ(pairs[0].second->value, "api");
    EXPECT_EQ(pairs[1].first->path, "memo"); // 22 and 22.0 show alike
    EXPECT_FALSE(pairs[1].second);
    EXPECT_FALSE(pairs[2].first);
    EXPECT_EQ(pairs[2].second->path, "user");

    // A dotted key that repeats a nested path is one path, not two rows.
    const Json dotted = parseJson(QByteArrayLiteral(R"({"a.b":1,"a":{"b":2}})"));
    // Both spellings flatten to "a.b". Compared with an empty object, two separate entries would
    // give two rows.
    EXPECT_EQ(differingFields(ko, ItemKind::host, dotted, Json::object()).size(), 1u);
}

TEST(ItemFields, HostBookLookupTriesKeysThenGroupsThenHosts)
{
    // "x" is in all three maps, "g" in two and "h" in one, so each answer below can only come from
    // the right order of search.
    const NameLookup names = hostBookNameLookup(namesFrom({{"x", "key"}}), namesFrom({{"x", "group"}, {"g", "group"}}),
                                                namesFrom({{"x", "host"}, {"g", "host"}, {"h", "host"}}));
    EXPECT_EQ(names("x"), QString("key"));
    EXPECT_EQ(names("g"), QString("group"));
    EXPECT_EQ(names("h"), QString("host"));
    EXPECT_EQ(names("none"), std::nullopt);
    // Empty lookups are skipped and not called; calling an empty std::function would throw.
    EXPECT_EQ(hostBookNameLookup({}, {}, namesFrom({{"h", "host"}}))("h"), QString("host"));
    // No host book is provided: no lookup.
    EXPECT_FALSE(itemNameLookup(Services()));
}

TEST(ItemFields, TheScreensLookupNamesTheProvidedHostBooksEntries)
{
    test::LocalAccountService service;
    ASSERT_TRUE(service.start());
    test::FakeBrowser browser;
    test::FakeClock clock;
    test::AppInstance app(service, browser, clock);
    // Signing in, creating the vault and waiting until the app runs come in this order before
    // anything is saved.
    app.signIn();
    app.createVault();
    app.waitRunning();
    Services services;
    // The app keeps ownership of its host book. The container is declared after the app and so is
    // destroyed before it.
    services.provide<HostBook>(s("HostBook"), app.hosts.get(), ProvisionForm::changeNotifying);
    // Made while the host book is still empty, so a lookup that copied the names at this point
    // would fail below.
    const NameLookup names = itemNameLookup(services);
    ASSERT_TRUE(names);

    test::await(app.hosts->saveKey(SshKey{s("k1"), s("deploy key"), s("ed25519")}));
    test::await(app.hosts->saveGroup(HostGroup{s("g1"), s("prod")}));
    Host web;
    web.id = s("h1");
    web.name = s("web");
    test::await(app.hosts->saveHost(web));
    // Read at each call: entries saved after the lookup was made are found.
    EXPECT_EQ(names(s("k1")), s("deploy key"));
    EXPECT_EQ(names(s("g1")), s("prod"));
    EXPECT_EQ(names(s("h1")), s("web"));
    EXPECT_EQ(names(s("gone")), std::nullopt);
    // Written by hand and not read back from the saved host: only the two ids have to match
    // entries in the book.
    const Json host{{"key_id", "k1"}, {"group_id", "g1"}};
    const std::vector<ItemField> fields = itemFields(ko, ItemKind::host, host, names);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].value, s("deploy key"));
    EXPECT_EQ(fields[1].value, s("prod"));
}

} // namespace
} // namespace item_fields_test
} // namespace vt
