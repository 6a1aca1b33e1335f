/*
 * Maps server grades to wire text and back; matching is exact and case-sensitive, so "Dev" reads
 * as production, as does whatever else is not recognised.
 */
#include "domain/models/server_grade.h"

namespace vt {

QString serverGradeWireName(ServerGrade grade)
{
    switch (grade) {
    case ServerGrade::development:
        return QStringLiteral("dev");
    case ServerGrade::staging:
        return QStringLiteral("staging");
    case ServerGrade::production:
        break;
    }
    return QStringLiteral("prod");
}

ServerGrade serverGradeFromWire(const QString &text)
{
    if (text == QLatin1String("dev"))
        return ServerGrade::development;
    if (text == QLatin1String("staging"))
        return ServerGrade::staging;
    return ServerGrade::production;
}

} // namespace vt
