#pragma once
// The sqlite3 command-line shell as an independent peer: tests build old files with it and read
// what the app wrote through it, never through the app's own database layer.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vt::test {

// Runs `sql` on the file and returns its output lines ("|" between columns). Throws when the
// shell fails.
inline QStringList sqliteCli(const QString &file, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), file});
    if (!p.waitForStarted())
        throw std::runtime_error("sqlite3 did not start");
    p.write(sql.toUtf8());
    p.write("\n");
    p.closeWriteChannel();
    p.waitForFinished(30000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("sqlite3 failed: " + p.readAllStandardError().toStdString());
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out.isEmpty() ? QStringList{} : out.split(QLatin1Char('\n'));
}

} // namespace vt::test
