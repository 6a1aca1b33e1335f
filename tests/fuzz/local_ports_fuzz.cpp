// The listening-port readers on text of any kind: a socket table under a /proc tree (with one
// process holding the sockets it names) and lsof's field output. Every port read back is a real
// port, given once, in ascending order.
#include "platform/system/proc_local_ports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void check(const std::vector<vt::ListeningPort> &ports)
{
    int last = 0;
    for (const vt::ListeningPort &p : ports) {
        if (p.port <= last || p.port > 65535)
            std::abort();
        last = p.port;
    }
}

void writeFile(const QString &path, const std::string &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes.data(), qint64(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One tree for the whole run: process 1 holds sockets 1 to 8, which the table may name.
    static const QTemporaryDir root;
    static const bool built = [] {
        const QString proc = root.path();
        if (!QDir(proc).mkpath(QStringLiteral("net")) || !QDir(proc).mkpath(QStringLiteral("1/fd")))
            return false;
        writeFile(proc + QStringLiteral("/1/comm"), "server\n");
        for (int i = 1; i <= 8; ++i) {
            const QByteArray target = "socket:[" + QByteArray::number(i) + "]";
            const QByteArray link = QFile::encodeName(proc + QStringLiteral("/1/fd/") + QString::number(i));
            if (::symlink(target.constData(), link.constData()) != 0)
                return false;
        }
        return true;
    }();
    if (!built)
        std::abort();

    FuzzedDataProvider in(data, size);
    writeFile(root.path() + QStringLiteral("/net/tcp"), in.ConsumeRandomLengthString(4096));
    writeFile(root.path() + QStringLiteral("/net/tcp6"), in.ConsumeRandomLengthString(4096));
    check(vt::readProcListening(root.path()));

    const std::string lsof = in.ConsumeRemainingBytesAsString();
    check(vt::readLsofListing(QString::fromUtf8(lsof.data(), qsizetype(lsof.size()))));
    return 0;
}
