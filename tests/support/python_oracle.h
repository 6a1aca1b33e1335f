#pragma once
// Runs a Python cross-check script of the tests once with /usr/bin/python3: one JSON request on
// stdin, one JSON answer on stdout. A missing interpreter or module is a failure, not a skip.

#include "domain/models/json.h"
#include "support/async.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace vt::test {

// `relative` is a path below the source folder, such as "tests/data/remote/x.py".
inline Json runPythonOracle(const QString &relative, const Json &request)
{
    const char *root = std::getenv("VT_TEST_SOURCE_DIR");
    const QString script = QString::fromUtf8(root ? root : ".") + u'/' + relative;
    QProcess proc;
    proc.start(QStringLiteral("/usr/bin/python3"), {script});
    if (!proc.waitForStarted(30000)) {
        ADD_FAILURE() << "/usr/bin/python3 did not start";
        return Json();
    }
    proc.write(dumpJson(request));
    proc.closeWriteChannel();
    // Within the common patience, so that a stalled interpreter fails here with what it printed,
    // before the test runner's own time-out kills the test without a word.
    if (!proc.waitForFinished(int(std::chrono::milliseconds(patience).count())) || proc.exitCode() != 0) {
        ADD_FAILURE() << relative.toStdString() << " failed: " << proc.readAllStandardError().toStdString();
        return Json();
    }
    return parseJson(proc.readAllStandardOutput());
}

} // namespace vt::test
