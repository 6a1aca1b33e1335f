#include "domain/models/json.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(Json, KeepsKeyOrderAndIntegerRealDistinction)
{
    Json doc = parseJson(QByteArrayLiteral(R"({"z":1,"a":5000.0,"m":"한글"})"));
    EXPECT_EQ(dumpJson(doc), QByteArrayLiteral(R"({"z":1,"a":5000.0,"m":"한글"})"));
    EXPECT_EQ(json::requireInt(doc, "z"), 1);
    EXPECT_THROW(json::requireInt(doc, "a"), JsonReadError);
    EXPECT_DOUBLE_EQ(json::requireNumber(doc, "a"), 5000.0);
    EXPECT_EQ(json::requireString(doc, "m"), QStringLiteral("한글"));
}

TEST(Json, StrictAndLenientReads)
{
    const Json doc = parseJson(QByteArrayLiteral(R"({"s":"x","n":null,"b":true,"i":3,"l":["a",1,"b"]})"));
    EXPECT_THROW(json::requireString(doc, "missing"), JsonReadError);
    EXPECT_THROW(json::requireString(doc, "i"), JsonReadError);
    EXPECT_THROW(json::optBool(doc, "s"), JsonReadError);
    EXPECT_EQ(json::optString(doc, "n"), std::nullopt);
    EXPECT_EQ(json::optInt(doc, "absent"), std::nullopt);
    EXPECT_EQ(json::optBool(doc, "b"), true);
    EXPECT_EQ(json::stringOr(doc, "i", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(json::intOr(doc, "s", 7), 7);
    EXPECT_EQ(json::stringListOr(doc, "l"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_THROW(json::requireString(Json::array(), "s"), JsonReadError);
    EXPECT_THROW(parseJson(QByteArrayLiteral("{broken")), JsonReadError);
}

} // namespace
} // namespace vt
