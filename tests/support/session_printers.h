#pragma once
// Readable gtest output for the account and session values.

#include "domain/models/account.h"
#include "domain/models/session.h"

#include <ostream>

namespace vt {

inline void PrintTo(const Account &a, std::ostream *os)
{
    *os << dumpJson(a.toJson()).constData();
}

inline void PrintTo(const Session &s, std::ostream *os)
{
    // Test tokens only: product code never prints a session.
    *os << dumpJson(s.toJson()).constData();
}

} // namespace vt
