/*
 * Converts the access state to text and back, with both directions sharing one set of names.
 */
#include "domain/ports/notifier.h"

namespace vt {

QString notifyAccessName(NotifyAccess access)
{
    switch (access) {
    case NotifyAccess::allowed:
        return QStringLiteral("allowed");
    case NotifyAccess::notAsked:
        return QStringLiteral("notAsked");
    case NotifyAccess::off:
        return QStringLiteral("off");
    case NotifyAccess::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

NotifyAccess notifyAccessFromName(const QString &name)
{
    // `unknown` is left out of the list because the final return gives it anyway, for its own name
    // as for unmatched text.
    for (NotifyAccess a : {NotifyAccess::allowed, NotifyAccess::notAsked, NotifyAccess::off}) {
        if (name == notifyAccessName(a))
            return a;
    }
    return NotifyAccess::unknown;
}

} // namespace vt
