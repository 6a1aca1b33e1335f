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
// request was handed to the system. Fails (`LinkOpenError`) when the address is refused or the
// system reports that it could not open it (no opener, or no handler set up). UI thread only.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    virtual QCoro::Task<> open(QUrl uri) = 0;
};

} // namespace vt
