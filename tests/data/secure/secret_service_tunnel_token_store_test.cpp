// The tunnel's run token in a real Secret Service (gnome-keyring on a private session bus).
#include "data/secure/secret_service_tunnel_token_store.h"

#include "data/secure/secret_service_storage.h"
#include "support/async.h"
#include "support/private_keyring.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// Covers the token's life under a plain account id, then shows how the three operations differ for
// an id that is not plain: read finds nothing, write throws, and remove does nothing.
TEST(SecretServiceTunnelTokenStoreTest, TheTokenIsAnItemOfTheAccountAndOnlyPlainIdsNameOne)
{
    test::PrivateKeyring &keyring = test::PrivateKeyring::shared();
    keyring.clear();
    SecretServiceStorage storage;
    SecretServiceTunnelTokenStore tokens(storage);
    const QString account = QStringLiteral("acct-0001");

    EXPECT_EQ(test::await(tokens.read(account)), std::nullopt);
    test::await(tokens.write(account, QStringLiteral("run-token")));
    // The item name is a fixed prefix followed by the account id, which is why the id's form
    // matters.
    EXPECT_EQ(keyring.lookup(QStringLiteral("velmar-term.tunnel_run_token.acct-0001")), QStringLiteral("run-token"));
    EXPECT_EQ(test::await(tokens.read(account)), QStringLiteral("run-token"));
    test::await(tokens.remove(account));
    EXPECT_EQ(keyring.lookup(QStringLiteral("velmar-term.tunnel_run_token.acct-0001")), std::nullopt);

    // An id that is not a plain identifier names no item.
    keyring.store(QStringLiteral("velmar-term.tunnel_run_token.../x"), QStringLiteral("other"));
    // An item with exactly this name was just planted, so the empty result comes from rejecting
    // the id, not from a failed search.
    EXPECT_EQ(test::await(tokens.read(QStringLiteral("../x"))), std::nullopt);
    EXPECT_THROW(test::await(tokens.write(QStringLiteral("../x"), QStringLiteral("t"))), std::invalid_argument);
    test::await(tokens.remove(QStringLiteral("../x")));
    // The planted item still being there proves that remove returned without touching it.
    EXPECT_EQ(keyring.lookup(QStringLiteral("velmar-term.tunnel_run_token.../x")), QStringLiteral("other"));
}

} // namespace
} // namespace vt
