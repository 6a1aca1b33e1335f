/*
 * Pins the exact bar-separated text that the builders make from an account id, a record's id and a
 * number, so a changed, dropped or reordered field fails here.
 */
#include "domain/rules/vault_aad.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(VaultAad, TextsOfEveryRecordKind)
{
    const QString a = QStringLiteral("acc-1");
    struct Case {
        QString built;
        const char *expected;
    };
    // Builders called without a number still end in one: workLogAad gives "ev-3|0". The last row's
    // 10000000000 does not fit in 32 bits, so a version narrowed on the way would print
    // differently.
    const Case cases[] = {
        {itemAad(a, QStringLiteral("sshKey"), QStringLiteral("i-9"), 12),
                 "velmar-term|1|acc-1|term_items|sshKey|i-9|12"},
         {itemAad(a, QStringLiteral("host"), QStringLiteral("i-9"), 0), "velmar-term|1|acc-1|term_items|host|i-9|0"},
          {workLogAad(a, QStringLiteral("ev-3")), "velmar-term|1|acc-1|term_work_logs|log|ev-3|0"},
           {outputMetaAad(a, QStringLiteral("s-4")), "velmar-term|1|acc-1|term_session_outputs|meta|s-4|0"},
            {outputChunkAad(a, QStringLiteral("s-4"), 7), "velmar-term|1|acc-1|term_output_chunks|chunk|s-4|7"},
             {deviceWrapAad(a, QStringLiteral("v-5")), "velmar-term|1|acc-1|device|vault_key|v-5|0"},
              // The account id stands twice; the version follows the last bar.
              {vaultKeyAad(a, 2), "velmar-term|1|acc-1|term_vaults|vault_key|acc-1|2"},
              {itemAad(QStringLiteral("계정"), QStringLiteral("host"), QStringLiteral("h"), 10000000000LL),
                                      "velmar-term|1|계정|term_items|host|h|10000000000"},
             };
    // Decoding the literal as UTF-8 lets the Korean account id compare as characters; a mismatch
    // is reported and the remaining rows still run.
    for (const Case &c : cases)
        EXPECT_EQ(c.built, QString::fromUtf8(c.expected));
}

} // namespace
} // namespace vt
