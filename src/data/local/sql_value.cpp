/*
 * Converts between C++ values and the kinds SQLite stores, and defines the errors raised when that
 * fails. Readers check which kind a value holds and throw a DatabaseError naming the column if it
 * does not fit. Date-times go through a text form that keeps UTC and local values apart.
 */
#include "data/local/sql_value.h"

#include <QDateTime>
#include <QRegularExpression>
#include <sqlite3.h>

#include <cstdlib>

namespace vt {

namespace {

// SQLite's primary result code as the cause the person can act on.
StoreRefusal refusalOfCode(int code)
{
    // Extended result codes keep the primary code in their low byte, so the mask lets both forms
    // reach the same case.
    switch (code & 0xFF) {
    case SQLITE_FULL:
        return StoreRefusal::space;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return StoreRefusal::access;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StoreRefusal::damaged;
    default:
        return StoreRefusal::other;
    }
}

} // namespace

// The refusal is derived from the code once, here. With the default code 0 it is "other", so an
// error raised for a wrong column kind does not count as a damaged file.
DatabaseError::DatabaseError(const QString &message, int code, int extendedCode)
    : StoreError(message.toStdString(), refusalOfCode(code))
    , m_code(code)
    , m_extendedCode(extendedCode)
{
}

bool DatabaseError::damagedFile() const
{
    return refusal() == StoreRefusal::damaged;
}

RecordValidationError::RecordValidationError(const QString &field, const QString &record)
    : std::invalid_argument(QStringLiteral("%1: required field \"%2\" is missing").arg(record, field).toStdString())
    , m_field(field)
{
}

DatabaseClosedError::DatabaseClosedError()
    : std::runtime_error("the local database is closed")
{
}

StoredTime StoredTime::local(Instant instant)
{
    // The offset is looked up for that very instant, so a zone with daylight saving can give
    // +01:00 in winter and +02:00 in summer. Milliseconds serve only this lookup; the stored
    // instant keeps its microseconds.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant.millis(), Qt::LocalTime);
    return withOffset(instant, local.offsetFromUtc());
}

StoredTime StoredTime::withOffset(Instant instant, int offsetSeconds)
{
    StoredTime t(instant);
    t.m_offsetSeconds = offsetSeconds;
    return t;
}

QString StoredTime::toStoredText() const
{
    if (!m_offsetSeconds)
        return m_instant.toIso();
    const int offset = *m_offsetSeconds;
    // The text has room for hours and minutes only, so leftover seconds would shift the instant
    // when read back.
    if (offset % 60 != 0)
        throw std::invalid_argument("a local date-time whose UTC offset is not whole minutes cannot be stored");
    // Shifting the instant makes the UTC formatter print wall-clock time: 05:06 with an offset of
    // 32400 seconds prints as 14:06.
    QString text = Instant::fromMicros(m_instant.micros() + std::int64_t(offset) * 1000000).toIso();
    text.chop(1); // the "Z" of the UTC form: the wall-clock text is written without a zone
    // The sign is written separately, so the split works on the absolute value: -12600 seconds is
    // 210 minutes, written as -03:30.
    const int minutes = std::abs(offset) / 60;
    return text
           + QStringLiteral(" %1%2:%3")
                                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::optional<StoredTime> StoredTime::fromStoredText(const QString &text)
{
    static const QRegularExpression zoneAtEnd(QStringLiteral(R"( ?[-+]\d{2}(?::?\d{2})?$)"));
    if (zoneAtEnd.match(text).hasMatch()) {
        const auto instant = Instant::parseIso(text);
        if (!instant)
            return std::nullopt;
        // The written offset only serves to find the instant. The result carries this machine's
        // offset, so storing it again in another zone can give a different text for the same
        // moment.
        return local(*instant);
    }
    const auto instant = Instant::parseIso(text.endsWith(QLatin1Char('Z')) ? text : text + QLatin1Char('Z'));
    if (!instant)
        return std::nullopt;
    return StoredTime(*instant);
}

QString sqlValueText(const SqlValue &value)
{
    return std::visit(
        [](const auto &v) -> QString {
            using V = std::decay_t<decltype(v)>;
            // The final branch handles blobs, which are shown by size and not by content.
            if constexpr (std::is_same_v<V, std::monostate>)
                return QStringLiteral("null");
            else if constexpr (std::is_same_v<V, std::int64_t>)
                return QString::number(v);
            else if constexpr (std::is_same_v<V, double>)
                return QString::number(v);
            else if constexpr (std::is_same_v<V, QString>)
                return v;
            else
                return QStringLiteral("<%1 bytes>").arg(v.size());
        },
        value);
}

namespace {

// Being noreturn, it lets the readers below end without a return value. The three texts go into
// one arg call, so a percent mark in a stored text is not taken for a placeholder.
[[noreturn]] void wrongKind(const char *column, const char *expected, const SqlValue &v)
{
    throw DatabaseError(QStringLiteral("column \"%1\" holds %2, expected %3") .arg(
        QLatin1String(column), sqlValueText(v), QLatin1String(expected)));
}

} // namespace

QString SqlCodec<QString>::fromSql(const SqlValue &v, const char *column)
{
    if (const auto *s = std::get_if<QString>(&v))
        return *s;
    wrongKind(column, "text", v);
}

std::int64_t SqlCodec<std::int64_t>::fromSql(const SqlValue &v, const char *column)
{
    // A real is refused here even if it is whole, unlike in the boolean reader.
    if (const auto *n = std::get_if<std::int64_t>(&v))
        return *n;
    wrongKind(column, "an integer", v);
}

bool SqlCodec<bool>::fromSql(const SqlValue &v, const char *column)
{
    if (const auto *n = std::get_if<std::int64_t>(&v))
        return *n != 0;
    // Reals count too: 0.0 is false and 0.5 is true.
    if (const auto *d = std::get_if<double>(&v))
        return *d != 0.0;
    wrongKind(column, "a boolean", v);
}

StoredTime SqlCodec<StoredTime>::fromSql(const SqlValue &v, const char *column)
{
    if (const auto *s = std::get_if<QString>(&v)) {
        // A text that does not parse falls through to the same error as a value that is not text.
        if (auto t = StoredTime::fromStoredText(*s))
            return *t;
    }
    wrongKind(column, "a date-time", v);
}

QString SqlCodec<StoredTime>::text(const StoredTime &v)
{
    try {
        return v.toStoredText();
    } catch (const std::invalid_argument &) {
        // Diagnostic text must not fail over an offset that cannot be stored, or validateInsert
        // could not report its missing field; the UTC form is shown instead.
        return v.instant().toIso();
    }
}

} // namespace vt
