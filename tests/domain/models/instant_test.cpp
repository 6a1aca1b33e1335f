/*
 * Checks that ISO text is turned into microseconds since 1970 and back without loss, with a table
 * of accepted and refused forms.
 */
#include "domain/models/instant.h"

#include "support/pinned_zone.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(Instant, FormatsMillisecondsAndMicrosecondsOnlyWhenPresent)
{
    const auto base = Instant::parseIso(QStringLiteral("2024-05-01T09:30:00Z"));
    ASSERT_TRUE(base);
    EXPECT_EQ(base->toIso(), QStringLiteral("2024-05-01T09:30:00.000Z"));
    EXPECT_EQ((*base + std::chrono::microseconds(123000)).toIso(), QStringLiteral("2024-05-01T09:30:00.123Z"));
    EXPECT_EQ((*base + std::chrono::microseconds(123456)).toIso(), QStringLiteral("2024-05-01T09:30:00.123456Z"));
    EXPECT_EQ(Instant::fromMillis(0).toIso(), QStringLiteral("1970-01-01T00:00:00.000Z"));
    // One microsecond before 1970 has to borrow from the second before it, giving 23:59:59 and
    // 999999 instead of a negative fraction.
    EXPECT_EQ(Instant::fromMicros(-1).toIso(), QStringLiteral("1969-12-31T23:59:59.999999Z"));
}

TEST(Instant, ParsesForms)
{
    test::PinnedZone utc("UTC"); // a date alone is local time
    struct Case {
        const char *text;
        std::optional<std::int64_t> micros;
    };
    // An offset is subtracted to reach UTC, so midnight at -0130 is 1.5 hours later there, or 5400
    // seconds. A day that does not exist and the hour 24 are refused, not rolled over.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:00.5Z", 500000},
        {"1970-01-01 00:00:01.000001Z", 1000001},
        {"1970-01-01T01:00:00+01:00", 0},
        {"1970-01-01T00:00:00-0130", 5400000000LL},
        {"1970-01-02", 86400000000LL},
        {"2024-02-30T00:00:00Z", std::nullopt},
        {"2024-01-01T24:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = Instant::parseIso(QString::fromLatin1(c.text));
        // Stops here on a mismatch, so neither optional is dereferenced while empty.
        ASSERT_EQ(got.has_value(), c.micros.has_value());
        if (got) {
            EXPECT_EQ(got->micros(), *c.micros);
        }
    }
}

TEST(Instant, RoundTripsThroughIso)
{
    // Ends in 457 microseconds, so a cut to milliseconds on the way would show.
    const Instant t = Instant::fromMicros(1'718'000'000'123'457LL);
    EXPECT_EQ(Instant::parseIso(t.toIso()), t);
}

} // namespace
} // namespace vt
