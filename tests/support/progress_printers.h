#pragma once
// Readable gtest output for a program's progress.

#include "domain/terminal/program_progress.h"

#include <ostream>

namespace vt {

inline void PrintTo(const ProgramProgress &p, std::ostream *os)
{
    static const char *const states[] = {"none", "normal", "error", "indeterminate", "paused"};
    *os << '{' << states[int(p.state)] << ' ' << p.percent << "%}";
}

} // namespace vt
