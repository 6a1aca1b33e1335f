#pragma once
// GoogleTest printers for the AWS values: a failed comparison shows their text forms, which never
// hold a secret key or session token.

#include "domain/models/aws.h"
#include "domain/ports/aws_api.h"

#include <ostream>

namespace vt {

inline void PrintTo(const AwsCredentials &c, std::ostream *os)
{
    *os << c.toString().toStdString() << (c.hasSessionToken() ? " with token" : "");
}
inline void PrintTo(const AwsAccountLink &l, std::ostream *os)
{
    *os << l.toString().toStdString() << " \"" << l.name.toStdString() << "\" regions "
        << l.regions.join(u',').toStdString();
}
inline void PrintTo(const AwsIdentity &i, std::ostream *os)
{
    *os << "AwsIdentity(" << i.account.toStdString() << " " << i.arn.toStdString() << ")";
}
inline void PrintTo(const AwsCheck &c, std::ostream *os)
{
    *os << "AwsCheck(" << toString(c.status).toStdString() << ", regions " << c.regions.join(u',').toStdString()
        << ", busy " << c.busyRegions().join(u',').toStdString() << ", granted " << c.granted().size() << ")";
}
inline void PrintTo(const AwsFailureKind &k, std::ostream *os)
{
    *os << toString(k).toStdString();
}

} // namespace vt
