/*
 * Checks parsing and dumping of JSON, the typed reads of object members and the conversion of
 * numbers to 64-bit integers. Parsed documents go through three families of helpers: the require
 * and opt reads throw JsonReadError on a wrong type, while the Or reads give a fallback or skip
 * what does not fit. The depth limit is tried from both sides with generated text. A table then
 * fixes results and error texts of toInt64, and the integer helpers are tried on the same range
 * limit.
 */
#include "domain/models/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <variant>

namespace vt {
namespace {

TEST(Json, KeepsKeyOrderAndIntegerRealDistinction)
{
    // The real 5000.0 keeps its point when written, so it does not become an integer on a round
    // trip. The same distinction makes requireInt refuse it although its value is whole.
    Json doc = parseJson(QByteArrayLiteral(R"({"z":1,"a":5000.0,"m":"한글"})"));
    EXPECT_EQ(dumpJson(doc), QByteArrayLiteral(R"({"z":1,"a":5000.0,"m":"한글"})"));
    EXPECT_EQ(json::requireInt(doc, "z"), 1);
    EXPECT_THROW(json::requireInt(doc, "a"), JsonReadError);
    EXPECT_DOUBLE_EQ(json::requireNumber(doc, "a"), 5000.0);
    EXPECT_EQ(json::requireString(doc, "m"), QStringLiteral("한글"));
}

// The opt reads forgive only absence: a missing or null member gives none, a wrong type still
// throws. The Or reads forgive a wrong type as well, and a list just loses the elements that are
// not text, so ["a",1,"b"] becomes a and b.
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
    // An array where an object is expected, and text that is not JSON, have to raise the same
    // error type, so callers need to catch only one.
    EXPECT_THROW(json::requireString(Json::array(), "s"), JsonReadError);
    EXPECT_THROW(parseJson(QByteArrayLiteral("{broken")), JsonReadError);
}

TEST(Json, RefusesNestingDeeperThanTheLimit)
{
    // The explicit return type gives a real QByteArray even where Qt makes + return a lazy string
    // builder.
    const auto arrays = [](int depth) -> QByteArray { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    const auto objects = [](int depth) -> QByteArray {
        QByteArray text;
        for (int i = 0; i < depth; ++i)
            text += "{\"a\":";
        return text + "0" + QByteArray(depth, '}');
    };
    // The limit itself is still accepted. Arrays and objects count alike: one array around
    // maxJsonDepth - 1 objects is exactly at the limit.
    EXPECT_NO_THROW(parseJson(arrays(maxJsonDepth)));
    EXPECT_NO_THROW(parseJson(objects(maxJsonDepth)));
    EXPECT_NO_THROW(parseJson(QByteArray("[") + objects(maxJsonDepth - 1) + "]"));
    // One level too many has to fail, and so do 100,000 levels, with the same error and without
    // using up the stack.
    for (const QByteArray &deep : {arrays(maxJsonDepth + 1), objects(maxJsonDepth + 1), arrays(100'000)}) {
        // Caught by hand because the message is compared too. It names 64, so it has to change
        // together with maxJsonDepth.
        try {
            parseJson(deep);
            ADD_FAILURE() << "parsed " << deep.size() << " bytes nested too deep";
        } catch (const JsonReadError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("JSON nested deeper than 64 levels"));
        }
    }
}

// Every read that turns a JSON number into an integer: whole numbers as they are, reals cut where
// that is allowed, and nothing outside the 64-bit range or not finite.
TEST(Json, CheckedIntegerReadsTable)
{
    using R = json::Reals;
    constexpr auto inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        Json value;
        R reals;
        // The alternative held decides how a row is checked, so integer rows need an explicit
        // std::int64_t or one of the INT64 limits.
        std::variant<std::int64_t, const char *> expected; // the integer, or the error text
    };
    // The edge for reals is not the edge for integers. Doubles just below 2^63 are 1024 apart, so
    // 9223372036854774784 is the largest that fits, while -2^63 is exact and equals INT64_MIN. The
    // wording for a wrong type follows the mode: "must be a number" where reals are cut, "must be
    // an integer" where they are refused.
    const Case cases[] = {
        {"integer", Json(42), R::refused, std::int64_t(42)},
        {"largest", parseJson(QByteArrayLiteral("9223372036854775807")), R::refused, INT64_MAX},
        {"smallest", parseJson(QByteArrayLiteral("-9223372036854775808")), R::refused, INT64_MIN},
        {"unsigned past the range", parseJson(QByteArrayLiteral("9223372036854775808")), R::truncated,
         "\"n\" is outside the 64-bit integer range"},
        {"largest unsigned", parseJson(QByteArrayLiteral("18446744073709551615")), R::refused,
         "\"n\" is outside the 64-bit integer range"},
        {"fraction cut", Json(2.7), R::truncated, std::int64_t(2)},
        {"negative fraction cut", Json(-2.7), R::truncated, std::int64_t(-2)},
        {"largest real below 2^63", Json(9223372036854774784.0), R::truncated, std::int64_t(9223372036854774784)},
        {"-2^63 as a real", Json(-9223372036854775808.0), R::truncated, INT64_MIN},
        {"2^63 as a real", Json(9223372036854775808.0), R::truncated, "\"n\" is outside the 64-bit integer range"},
        {"1.8e19", parseJson(QByteArrayLiteral("1.8e19")), R::truncated, "\"n\" is outside the 64-bit integer range"},
        {"1e300", parseJson(QByteArrayLiteral("1e300")), R::truncated, "\"n\" is outside the 64-bit integer range"},
        {"-1e300", parseJson(QByteArrayLiteral("-1e300")), R::truncated, "\"n\" is outside the 64-bit integer range"},
        {"infinity", Json(inf), R::truncated, "\"n\" is not a finite number"},
        {"NaN", Json(std::numeric_limits<double>::quiet_NaN()), R::truncated, "\"n\" is not a finite number"},
        {"real where an integer is required", Json(5.0), R::refused, "\"n\" must be an integer"},
        {"text", Json("5"), R::truncated, "\"n\" must be a number"},
        {"null", Json(nullptr), R::refused, "\"n\" must be an integer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows with an integer are finished here; what follows handles only those that expect an
        // error text.
        if (const auto *want = std::get_if<std::int64_t>(&c.expected)) {
            EXPECT_EQ(json::toInt64(c.value, "n", c.reals), *want);
            continue;
        }
        try {
            json::toInt64(c.value, "n", c.reals);
            ADD_FAILURE() << "read";
        } catch (const JsonReadError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(std::get<const char *>(c.expected)));
        }
    }

    // The integer reads of this file use it: past the range is an error, or the fallback.
    const Json doc = parseJson(QByteArrayLiteral(R"({"big":18446744073709551615,"ok":7})"));
    EXPECT_THROW(json::requireInt(doc, "big"), JsonReadError);
    EXPECT_THROW(json::optInt(doc, "big"), JsonReadError);
    EXPECT_EQ(json::intOr(doc, "big", -1), -1);
    EXPECT_EQ(json::intOr(doc, "ok", -1), 7);
}

} // namespace
} // namespace vt
