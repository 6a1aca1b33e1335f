/*
 * Hands an accessibility factory to Qt on first sight, remembering it by its function pointer.
 */
#include "ui/kit/kit_accessibility.h"

#include <QSet>

namespace vt {

void ensureAccessible(QAccessible::InterfaceFactory factory)
{
    static QSet<QAccessible::InterfaceFactory> installed;
    if (installed.contains(factory))
        return;
    installed.insert(factory);
    QAccessible::installFactory(factory);
}

} // namespace vt
