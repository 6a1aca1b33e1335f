#pragma once
// The AWS command-line tools' shared credentials and config files as profiles. Pure text reads:
// lines that do not fit are skipped without a report.

#include "domain/models/aws.h"

#include <QMap>
#include <QString>

#include <vector>

namespace vt {

// Section name → (lower-case key → value). Indented lines, comments and key lines outside a
// section are skipped; a repeated section continues, a repeated key replaces.
using AwsIni = QMap<QString, QMap<QString, QString>>;
AwsIni parseAwsIni(QStringView text);

// The profiles of both files: "default" first, the others by name. A value comes from the
// credentials file when it has one there, else from the config file's "default" or "profile <name>"
// section.
std::vector<AwsProfile> parseAwsProfiles(QStringView credentials, QStringView config);

} // namespace vt
