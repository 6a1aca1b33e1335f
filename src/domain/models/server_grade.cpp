#include "domain/models/server_grade.h"

namespace vt {

QString serverGradeWireName(ServerGrade grade)
{
    switch (grade) {
    case ServerGrade::Development:
        return QStringLiteral("dev");
    case ServerGrade::Staging:
        return QStringLiteral("staging");
    case ServerGrade::Production:
        break;
    }
    return QStringLiteral("prod");
}

ServerGrade serverGradeFromWire(const QString &text)
{
    if (text == QLatin1String("dev"))
        return ServerGrade::Development;
    if (text == QLatin1String("staging"))
        return ServerGrade::Staging;
    return ServerGrade::Production;
}

} // namespace vt
