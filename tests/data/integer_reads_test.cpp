// The readers that turn numbers from the service or from this machine's files into integers refuse
// values no 64-bit integer holds, naming the key, instead of casting them.
#include "data/local/sql_item_store.h"
#include "data/remote/term_items_client.h"
#include "data/remote/wire_reads.h"
#include "data/secure/file_device_vault_store.h"
#include "domain/models/work_log_event.h"
#include "domain/ports/term_vault_api.h"

#include <gtest/gtest.h>

#include <functional>

namespace vt {
namespace {

// Runs each reader on input with one number out of range and expects a JsonReadError whose message
// quotes that number's key. The other fields are well formed, so a refusal for another reason
// would name the wrong key or none.
TEST(IntegerReads, OutOfRangeNumbersAreRefusedNamingTheKey)
{
    struct Case {
        const char *what;
        std::function<void()> read;
        const char *key;
    };
    const auto body = [](const char *text) { return parseJson(QByteArray(text)); };
    // The signed 64-bit maximum is 9223372036854775807, about 9.22e18. The values probe different
    // sides of it: 9223372036854775808 is one too many, 1.8e19 would still fit an unsigned 64-bit
    // integer, 1e300 fits neither, and the negative ones lie below the minimum.
    const Case cases[] = {
        {"pulled item rev 1e300",
         [&] {
             TermItemsClient::readPull(
                 body(R"({"items":[{"id":"a","kind":"host","rev":1e300,"seq":1,"ciphertext":"c"}]})"), 0);
         },
         "rev"},
        {"pulled item seq 1.8e19",
         [&] {
             TermItemsClient::readPull(
                 body(R"({"items":[{"id":"a","kind":"host","rev":1,"seq":1.8e19,"ciphertext":"c"}]})"), 0);
         },
         "seq"},
        {"pull position past the range",
         [&] { TermItemsClient::readPull(body(R"({"items":[],"last_seq":9223372036854775808})"), 0); }, "last_seq"},
        {"push result seq -1e300",
         [&] { TermItemsClient::readPush(body(R"({"results":[{"ok":true,"id":"a","rev":1,"seq":-1e300}]})")); }, "seq"},
        {"wire number", [&] { wire::requireNumber(body(R"({"recovery_key_version":1e300})"), "recovery_key_version"); },
         "recovery_key_version"},
        {"stored conflict rev 1e300",
         [&] {
             SqlItemStore::decodeConflict(QStringLiteral(R"({"rev":1e300,"seq":1,"ciphertext":"c"})"),
                                                         QStringLiteral("a"), ItemKind::host);
         },
         "rev"},
        {"stored conflict seq 1.8e19",
         [&] {
             SqlItemStore::decodeConflict(QStringLiteral(R"({"rev":1,"seq":1.8e19,"ciphertext":"c"})"),
                                                         QStringLiteral("a"), ItemKind::host);
         },
         "seq"},
        {"vault record",
         [&] {
             VaultRecord::fromJson(body(
                 R"({"id":"v","wrapped_vault_key":"w","recovery_key_version":1,"crypto_version":1,"output_limit":1e300})"));
         },
         "output_limit"},
        {"work log exit code",
         [&] {
             WorkLogEvent::fromJson(QStringLiteral("e"), Instant(), body(R"({"type":"command","exit_code":-1.8e19})"),
                                                   std::nullopt);
         },
         "exit_code"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Reaching the line after this call means the number was accepted. That is recorded as
            // a failure and the loop goes on, whereas an exception of another type leaves the loop
            // and fails the test at once.
            c.read();
            ADD_FAILURE() << "read";
        } catch (const JsonReadError &e) {
            // The quotation marks are part of the search, so a message about "last_seq" does not
            // satisfy a case that expects "seq".
            EXPECT_TRUE(e.message().contains(QLatin1Char('"') + QLatin1String(c.key) + QLatin1Char('"'))) << e.what();
        }
    }

    // The device's copy of the vault key: a version out of range makes the copy unreadable (none).
    EXPECT_EQ(FileDeviceVaultStore::decode(R"({"vault_id":"v","recovery_key_version":1e300,"wrapped":"w"})"),
              std::nullopt);
    // A fraction within range is not refused: 2.9 loses its fractional part and reads as 2.
    EXPECT_EQ(FileDeviceVaultStore::decode(R"({"vault_id":"v","recovery_key_version":2.9,"wrapped":"w"})")
                  ->recoveryKeyVersion,
              2);
}

} // namespace
} // namespace vt
