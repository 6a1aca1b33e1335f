#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

namespace vt {

// Opens a URI with the system's default handler (browser, mail client, ...). Completes when the
// request was handed over; whether the system could open it is not reported. Failures reach the
// caller. UI thread.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    virtual QCoro::Task<> open(QUrl uri) = 0;
};

} // namespace vt
