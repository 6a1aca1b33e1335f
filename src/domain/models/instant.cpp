/*
 * Converts instants between a microsecond count since 1970 UTC and text. toIso builds its text by
 * hand from a UTC date and time, since QDateTime holds only milliseconds, and adds the remaining
 * microseconds itself. parseIso goes the other way: pattern, range checks, whole seconds since the
 * epoch, then the fraction on top.
 */
#include "domain/models/instant.h"

#include <QDateTime>
#include <QRegularExpression>

namespace vt {

Instant Instant::fromSystem(std::chrono::system_clock::time_point tp)
{
    return Instant(std::chrono::duration_cast<Micros>(tp.time_since_epoch()).count());
}

Instant Instant::systemNow()
{
    return fromSystem(std::chrono::system_clock::now());
}

QString Instant::toIso() const
{
    const std::int64_t ms = millis();
    // millis rounds down, so the rest is 0 to 999 even before 1970: for -1 µs it is -1 ms and 999,
    // written as 23:59:59.999999.
    const int subMicros = static_cast<int>(m_us - ms * 1000);
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString year;
    // Years beyond four digits get a sign and six digits, so 12345 becomes "+012345"; parseIso
    // accepts that form.
    if (d.year() >= 0 && d.year() <= 9999)
        year = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
    else
        year = (d.year() < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                + QStringLiteral("%1").arg(std::abs(d.year()), 6, 10, QLatin1Char('0'));
    QString out = year
                  + QStringLiteral("-%1-%2T%3:%4:%5.%6")
                                       .arg(d.month(), 2, 10, QLatin1Char('0'))
                                       .arg(d.day(), 2, 10, QLatin1Char('0'))
                                       .arg(t.hour(), 2, 10, QLatin1Char('0'))
                                       .arg(t.minute(), 2, 10, QLatin1Char('0'))
                                       .arg(t.second(), 2, 10, QLatin1Char('0'))
                                       .arg(t.msec(), 3, 10, QLatin1Char('0'));
    if (subMicros != 0)
        out += QStringLiteral("%1").arg(subMicros, 3, 10, QLatin1Char('0'));
    out += QLatin1Char('Z');
    return out;
}

std::optional<Instant> Instant::parseIso(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d\d(?::?\d\d)?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    // The pattern checks digits only; a date such as February 30 is refused here.
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hh = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int mm = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int ss = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    if (hh > 23 || mm > 59 || ss > 59)
        return std::nullopt;
    // Padded on the right to microseconds: "5" becomes 500000. Digits after the sixth are cut, not
    // rounded.
    QString frac = m.captured(7).left(6);
    while (frac.size() < 6)
        frac.append(QLatin1Char('0'));
    const std::int64_t fracMicros = frac.toLongLong();

    const QTime time(hh, mm, ss);
    const QString zone = m.captured(8);
    std::int64_t epochSeconds = 0;
    if (zone.isEmpty()) {
        epochSeconds = QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
    } else {
        int offset = 0;
        if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
            QString digits = zone.mid(1);
            digits.remove(QLatin1Char(':'));
            const int oh = digits.left(2).toInt();
            const int om = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
            if (oh > 23 || om > 59)
                return std::nullopt;
            // Seconds east of UTC, subtracted below: "+09:00" gives 32400, so 09:30 there is 00:30
            // UTC.
            offset = (oh * 3600 + om * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
        }
        epochSeconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - offset;
    }
    return Instant(epochSeconds * 1000000 + fracMicros);
}

QString Instant::toLocalText(const QString &format) const
{
    return QDateTime::fromMSecsSinceEpoch(millis(), Qt::LocalTime).toString(format);
}

} // namespace vt
