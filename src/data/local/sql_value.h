#pragma once
// Values as the local database stores them: the four column kinds (text, integer, boolean,
// date-time), their mapping to SQLite values and the errors of the database layer. No SQLite
// header here: stores and their callers include this freely.

#include "domain/models/instant.h"
#include "domain/models/store_refusal.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>

namespace vt {

// A failure reported by SQLite itself (constraint, I/O, opening), with its message unchanged.
class DatabaseError : public StoreError
{
public:
    DatabaseError(const QString &message, int code = 0, int extendedCode = 0);
    QString message() const { return QString::fromUtf8(what()); }
    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }
    // SQLite found the file is not a database, or its pages do not hold together: the file itself
    // is damaged, unlike a refusal of access, a full disk or a busy lock.
    bool damagedFile() const;

private:
    int m_code;
    int m_extendedCode;
};

// An insert record refused before any SQL ran: a required field is missing. Names the field.
class RecordValidationError : public std::invalid_argument
{
public:
    RecordValidationError(const QString &field, const QString &record);
    const QString &field() const { return m_field; }

private:
    QString m_field;
};

// A statement issued after the database was closed.
class DatabaseClosedError : public std::runtime_error
{
public:
    DatabaseClosedError();
};

// A date-time column value: a UTC value, or a local value with its offset from UTC. Stored as
// ISO 8601 text: "2025-03-04T05:06:07.123Z" for UTC, "2025-03-04T14:06:07.123456 +09:00" for
// local (three fraction digits, six when the microseconds are not zero).
class StoredTime
{
public:
    constexpr StoredTime() = default;
    // A UTC value; implicit so that an `Instant` can be given wherever a date-time is stored.
    constexpr StoredTime(Instant utc)
        : m_instant(utc)
    {
    } // NOLINT(google-explicit-constructor)

    static constexpr StoredTime utc(Instant instant) { return StoredTime(instant); }
    // A local value in this machine's time zone at that instant.
    static StoredTime local(Instant instant);
    // A local value with the given offset (seconds east of UTC).
    static StoredTime withOffset(Instant instant, int offsetSeconds);

    constexpr Instant instant() const { return m_instant; }
    constexpr bool isUtc() const { return !m_offsetSeconds.has_value(); }
    constexpr int offsetSeconds() const { return m_offsetSeconds.value_or(0); }

    // Throws std::invalid_argument for a local value whose offset is not whole minutes.
    QString toStoredText() const;
    // A text ending in an offset (optional blank, sign, two digits, optionally an optional colon
    // and two digits) is a local value; any other text is UTC, "Z" appended when missing.
    // Nullopt when the text is not a date-time.
    static std::optional<StoredTime> fromStoredText(const QString &text);

    // The same instant, both UTC or both local (as two date-times compare).
    friend constexpr bool operator==(const StoredTime &a, const StoredTime &b)
    {
        return a.m_instant == b.m_instant && a.isUtc() == b.isUtc();
    }

private:
    Instant m_instant;
    std::optional<int> m_offsetSeconds;
};

// One SQLite value: NULL, integer, real, text or blob.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

// Diagnostic text of a value ("null", numbers, texts as they are).
QString sqlValueText(const SqlValue &value);

// How a C++ field type is written to and read from SQLite.
template<typename T>
struct SqlCodec;

template<>
struct SqlCodec<QString> {
    static SqlValue toSql(const QString &v) { return v; }
    static QString fromSql(const SqlValue &v, const char *column);
    static QString text(const QString &v) { return v; }
};

template<>
struct SqlCodec<std::int64_t> {
    static SqlValue toSql(std::int64_t v) { return v; }
    static std::int64_t fromSql(const SqlValue &v, const char *column);
    static QString text(std::int64_t v) { return QString::number(v); }
};

template<>
struct SqlCodec<int> {
    static SqlValue toSql(int v) { return std::int64_t(v); }
};

// Booleans are 1 and 0; any non-zero number reads as true.
template<>
struct SqlCodec<bool> {
    static SqlValue toSql(bool v) { return std::int64_t(v ? 1 : 0); }
    static bool fromSql(const SqlValue &v, const char *column);
    static QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
};

template<>
struct SqlCodec<StoredTime> {
    static SqlValue toSql(const StoredTime &v) { return v.toStoredText(); }
    static StoredTime fromSql(const SqlValue &v, const char *column);
    static QString text(const StoredTime &v);
};

template<>
struct SqlCodec<Instant> {
    static SqlValue toSql(Instant v) { return StoredTime(v).toStoredText(); }
};

template<typename T>
struct SqlCodec<std::optional<T>> {
    static SqlValue toSql(const std::optional<T> &v) { return v ? SqlCodec<T>::toSql(*v) : SqlValue{}; }
    static std::optional<T> fromSql(const SqlValue &v, const char *column)
    {
        if (std::holds_alternative<std::monostate>(v))
            return std::nullopt;
        return SqlCodec<T>::fromSql(v, column);
    }
    static QString text(const std::optional<T> &v) { return v ? SqlCodec<T>::text(*v) : QStringLiteral("null"); }
};

template<typename T>
SqlValue toSqlValue(const T &value)
{
    return SqlCodec<T>::toSql(value);
}

} // namespace vt
