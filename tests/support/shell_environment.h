#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace vt::test {

// What a test's shells start with: their own HOME, the system's programs and a plain `shell`,
// nothing of the environment the tests run in.
inline QProcessEnvironment shellEnvironment(const QString &home, const QString &shell = QStringLiteral("/bin/sh"))
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("SHELL"), shell);
    return env;
}

} // namespace vt::test
