// What this machine keeps outlives the code that wrote it: the secret items, the settings file and
// the database's tables carry the names an earlier build gave them, so a newer build opens them.
#include "data/secure/secret_service_session_store.h"
#include "data/secure/secret_service_tunnel_token_store.h"
#include "support/app_instance.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vt::stored_names_test {
namespace {

// Keeps the keys and drops the values. Their order is the iteration order of `items`, and the
// joined comparison in the test depends on it.
QStringList secretNames(const test::MemorySecureStorage &storage)
{
    QStringList names;
    for (const auto &[key, value] : storage.items)
        names += key;
    return names;
}

// A file that can't be opened, or whose content doesn't parse to a JSON object, gives an empty
// object, so a caller can poll before the file is there.
QJsonObject jsonFile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

using test::AppInstance;
using test::AppInstanceTest;
using test::await;

TEST_F(AppInstanceTest, StoredNamesStayAsEarlierBuildsWroteThem)
{
    a = std::make_unique<AppInstance>(service, browser, clock);
    a->startWithNewVault();
    a->settings->setThemeMode(ThemeMode::light);
    // Works on the app's own storage, so the token's name shows up in the same list as the names
    // the app wrote.
    SecretServiceTunnelTokenStore tokens(*a->storage);
    await(tokens.write(test::kAppAccount, QStringLiteral("run-token")));
    const QString settingsFile = a->dir.filePath(QStringLiteral("settings.json"));
    // Polls until the theme change shows in the file; the assert ends the test here because the
    // key check below reads the same file.
    ASSERT_TRUE(test::spinUntil([&] { return jsonFile(settingsFile).value(QStringLiteral("theme_mode")) == QStringLiteral("light"); }));

    // Compares the whole list, so an extra name fails as surely as a missing or renamed one.
    EXPECT_EQ(secretNames(*a->storage).join(u' '),
              QStringLiteral("velmar-term.device_id velmar-term.device_key.acct-0001 velmar-term.session "
                             "velmar-term.tunnel_run_token.acct-0001"));
    // Spelled out as literals, so renaming a constant fails here.
    EXPECT_EQ(SecretServiceSessionStore::sessionKey, QStringLiteral("velmar-term.session"));
    EXPECT_EQ(SecretServiceSessionStore::deviceIdKey, QStringLiteral("velmar-term.device_id"));
    // `keys()` returns sorted names, so the expected text is alphabetical whatever order the file
    // has.
    EXPECT_EQ(jsonFile(settingsFile).keys().join(u' '), QStringLiteral("had_cloudflare start_screen terminal theme_mode"));
    // Indexes are filtered out by type; a new table belongs in this list at its sorted place.
    EXPECT_EQ(test::sqliteCli(a->dbFile(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"))
                  .join(u' '),
              QStringLiteral("ai_clients items_cache logs_cache open_tabs pending_items pending_logs "
                             "pending_output_chunks pending_output_sessions previews ssh_openings sync_states "
                             "tunnel_records"));
}

} // namespace
} // namespace vt::stored_names_test
