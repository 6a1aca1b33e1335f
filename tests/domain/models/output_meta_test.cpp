/*
 * Checks that output metadata is written with only those optional keys that are set, reads back
 * equal, and treats missing and null values alike.
 */
#include "domain/models/output_meta.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt::output_meta_test {
namespace {

TEST(OutputMeta, WritesOptionalKeysOnlyWhenSet)
{
    // The two empty optionals and the false flag leave no key behind, so no ai_account means
    // false.
    const OutputMeta person{
        QStringLiteral("local"), QStringLiteral("이 맥"), WorkLogActor::person(), std::nullopt, std::nullopt, false};
    EXPECT_EQ(dumpJson(person.toJson()),
              QByteArray(R"({"host_id":"local","host_name":"이 맥","opened_by":{"kind":"person"}})"));
    const OutputMeta agent{QStringLiteral("h1"), QStringLiteral("web"), WorkLogActor::ai(QStringLiteral("c1"), QStringLiteral("Claude")),
                                                       QStringLiteral("wr-1a2b3c4d"), QStringLiteral("dev box"), true};
    EXPECT_EQ(
        dumpJson(agent.toJson()),
        QByteArray(R"({"host_id":"h1","host_name":"web","opened_by":{"kind":"ai","ai_client_id":"c1",)"
                   R"("ai_name":"Claude"},"request_id":"wr-1a2b3c4d","device_name":"dev box","ai_account":true})"));
    // Both forms have to read back equal, so leaving keys out loses nothing.
    EXPECT_EQ(OutputMeta::fromJson(agent.toJson()), agent);
    EXPECT_EQ(OutputMeta::fromJson(person.toJson()), person);
}

TEST(OutputMeta, ReadsMissingAndNullValuesAsEmpty)
{
    struct Case {
        const char *json;
        OutputMeta expected;
    };
    // An opened_by that is not an object falls back to a person, even beside a true ai_account;
    // the two are read independently.
    const Case cases[] = {
        {R"({})", OutputMeta{}},
        {R"({"host_id":null,"host_name":null,"request_id":null,"device_name":null,"ai_account":null})", OutputMeta{}},
        // Only an exact true is an AI account.
        {R"({"ai_account":"true"})", OutputMeta{}},
        {R"({"ai_account":1})", OutputMeta{}},
        {R"({"ai_account":true,"opened_by":"ai"})", OutputMeta{{}, {}, WorkLogActor::person(), {}, {}, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(OutputMeta::fromJson(parseJson(QByteArray(c.json))), c.expected);
    }
    // Leniency ends at the text fields: a number or list there throws, as does a root that is not
    // an object, whereas a wrong ai_account just reads as false.
    for (const char *bad : {R"([])", R"("meta")", R"({"host_id":5})", R"({"request_id":["wr"]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(OutputMeta::fromJson(parseJson(QByteArray(bad))), JsonReadError);
    }
}

} // namespace
} // namespace vt::output_meta_test
