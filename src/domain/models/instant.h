#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vt {

// A point in time, UTC, with microsecond precision. The one time type of the project: wire and
// stored times go through `toIso`/`parseIso`, screens through `toLocalText`.
class Instant
{
public:
    using Micros = std::chrono::microseconds;

    constexpr Instant() = default;
    static constexpr Instant fromMicros(std::int64_t us) { return Instant(us); }
    static constexpr Instant fromMillis(std::int64_t ms) { return Instant(ms * 1000); }
    static Instant fromSystem(std::chrono::system_clock::time_point tp);
    // The wall clock; code that can be tested takes a `Clock` instead.
    static Instant systemNow();

    constexpr std::int64_t micros() const { return m_us; }
    constexpr std::int64_t millis() const { return m_us >= 0 ? m_us / 1000 : -((-m_us + 999) / 1000); }
    constexpr std::int64_t seconds() const { return m_us >= 0 ? m_us / 1000000 : -((-m_us + 999999) / 1000000); }

    // "2024-05-01T09:30:00.123Z", with three more digits when the microseconds are not zero.
    QString toIso() const;
    // Accepts "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fraction]]" with "T" or a space, and an offset of
    // "Z", "+HH:MM", "+HHMM" or "+HH"; without an offset the time is local. Nullopt when malformed.
    static std::optional<Instant> parseIso(const QString &text);
    // Local time for screens, in a QDateTime format ("yyyy-MM-dd HH:mm").
    QString toLocalText(const QString &format) const;

    friend constexpr auto operator<=>(Instant, Instant) = default;
    friend constexpr Instant operator+(Instant a, Micros d) { return Instant(a.m_us + d.count()); }
    friend constexpr Instant operator-(Instant a, Micros d) { return Instant(a.m_us - d.count()); }
    friend constexpr Micros operator-(Instant a, Instant b) { return Micros(a.m_us - b.m_us); }
    Instant &operator+=(Micros d)
    {
        m_us += d.count();
        return *this;
    }

private:
    constexpr explicit Instant(std::int64_t us)
        : m_us(us)
    {
    }
    std::int64_t m_us = 0;
};

} // namespace vt
