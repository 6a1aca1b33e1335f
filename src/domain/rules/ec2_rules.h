#pragma once

#include "domain/models/aws.h"
#include "domain/models/server_grade.h"

#include <QString>

namespace vt {

// The grade an instance's tags give: the first tag keyed "environment", "env" or "stage" (any case)
// decides by its trimmed value; anything unknown, or no such tag, is production.
ServerGrade ec2Grade(const AwsInstance &instance);

// The likely login user from the platform, name and tag values: "ubuntu", "admin" (Debian) or
// "ec2-user".
QString ec2GuessUser(const AwsInstance &instance);

} // namespace vt
