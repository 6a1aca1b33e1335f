#pragma once

#include <QByteArray>

#include <time.h>

namespace vt::test {

// The test runner pins UTC; a case that tells local time from UTC pins another zone while it runs.
class PinnedZone
{
public:
    explicit PinnedZone(const char *tz)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~PinnedZone()
    {
        qputenv("TZ", m_old);
        tzset();
    }
    PinnedZone(const PinnedZone &) = delete;
    PinnedZone &operator=(const PinnedZone &) = delete;

private:
    QByteArray m_old;
};

} // namespace vt::test
