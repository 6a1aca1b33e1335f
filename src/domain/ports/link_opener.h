#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace vt {

// Opening an address was refused or could not be handed to the system.
class LinkOpenError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Opens an address with the person's default handler (browser, mail client). Completes when the
// request was handed to the system; whether the handler could open it is not reported.
// Failures (`LinkOpenError`) reach the caller. Constant; UI thread only.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    virtual QCoro::Task<> open(QUrl uri) = 0;
};

} // namespace vt
