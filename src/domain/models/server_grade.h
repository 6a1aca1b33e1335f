#pragma once

#include <QString>

namespace vt {

// How careful the system must be on a host (or on one of the person's machines). The order is
// meaningful: views map a grade by its position.
enum class ServerGrade { development, staging, production };

// Wire text: "dev", "staging", "prod".
QString serverGradeWireName(ServerGrade grade);
// "dev" and "staging" by name; anything else, an empty text included, is the most restrictive grade.
ServerGrade serverGradeFromWire(const QString &text);

} // namespace vt
