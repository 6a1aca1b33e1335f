#pragma once

#include "domain/models/aws.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace vt {

// Where the accounts tab finds the AWS command-line tools' profiles. Never fails: missing or
// unreadable files read as empty.
class AwsProfileSource
{
public:
    virtual ~AwsProfileSource() = default;
    // "default" first, the others sorted by name.
    virtual QCoro::Task<std::vector<AwsProfile>> readProfiles() = 0;
};

} // namespace vt
