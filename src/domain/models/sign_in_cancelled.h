#pragma once

#include <stdexcept>

namespace vt {

// A browser sign-in that ended without an answer: cancelled by the person or the app, refused with
// "access_denied", or (timedOut) not answered in time.
class SignInCancelled : public std::runtime_error
{
public:
    explicit SignInCancelled(bool timedOut)
        : std::runtime_error(timedOut ? "SignInCancelled(timedOut: true)" : "SignInCancelled(timedOut: false)")
        , timedOut(timedOut)
    {
    }
    bool timedOut;
};

} // namespace vt
