/*
 * Writes short timestamped lines to a log file without blocking the caller. A noted line is built
 * at once on the calling thread, then queued as one step of the serial chain, which hands the path
 * and bytes to a worker thread for the blocking file work. The append throws on failure; the
 * queued step catches that and logs it, so the chain carries on. Trimming happens in the same step
 * as the append, so it cannot overlap another queued append.
 */
#include "app/auth/auth_trail.h"

#include "data/local/atomic_file.h"
#include "domain/async/detached.h"
#include "domain/async/off_thread.h"
#include "domain/build_config.h"
#include "domain/models/instant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace vt {

Q_LOGGING_CATEGORY(lcAuthTrail, "vt.app.auth.trail")

namespace {

constexpr const char *kAppVersion = buildconfig::appVersion;

// Not a coroutine: GCC 12 mishandles lambda temporaries inside coroutine bodies.
QCoro::Task<> appendInBackground(QString path, QByteArray line)
{
    return runOffThread([path = std::move(path), line = std::move(line)] { AuthTrail::appendLine(path, line); });
}

QCoro::Task<> appendSwallowing(QString path, QByteArray line)
{
    try {
        auto appending = appendInBackground(std::move(path), std::move(line));
        co_await appending;
    } catch (const std::exception &e) {
        // The line is lost; the trail goes on with the next one.
        qCDebug(lcAuthTrail).noquote() << QStringLiteral("auth.log 쓰기 실패: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

AuthTrail::AuthTrail(QString filePath, Clock &clock)
    : m_filePath(std::move(filePath))
    , m_clock(clock)
{
}

void AuthTrail::note(const QString &text)
{
    const QString line =
        m_clock.now().toIso()
        + QStringLiteral(" v") + QLatin1String(kAppVersion) + QLatin1Char(' ') + text + QLatin1Char('\n');
    // The step copies the path and the finished bytes instead of holding `this`. The time in the
    // line is therefore that of the call, however long the step waits.
    std::function<QCoro::Task<>()> step = [path = m_filePath, bytes = line.toUtf8()] {
        return appendSwallowing(path, bytes);
    };
    detach(m_chain.run<void>(std::move(step)), lcAuthTrail());
}

QCoro::Task<> AuthTrail::idle()
{
    auto waiting = m_chain.idle();
    co_await waiting;
}

void AuthTrail::appendLine(const QString &filePath, const QByteArray &line, qint64 limit)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!makePrivateFolders(folder))
        throw std::runtime_error("cannot create the folder of the trail");
    // 0600 whatever the umask, also for a trail an older version left more open.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        // The error text is taken before close(), which may overwrite errno.
        const std::string error = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error(error);
    }
    QFile file;
    // Once open() succeeds the QFile owns the descriptor and closes it; until then it must be
    // closed by hand.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error(file.errorString().toStdString());
    }
    // QFile buffers writes, so a full disk may only show at the flush.
    if (file.write(line) != line.size() || !file.flush())
        throw std::runtime_error(file.errorString().toStdString());
    const qint64 size = file.size();
    file.close();
    if (size <= limit)
        return;
    // Keep roughly the newer half: what follows the first line feed at or after the middle.
    const std::optional<QByteArray> whole = readFileIfExists(filePath);
    const QString text = QString::fromUtf8(whole.value_or(QByteArray()));
    // With "aaaa\nbbbb\ncccc\n" the size is 15 and the middle 7; the line feed found is at 9,
    // which leaves "cccc\n".
    const qsizetype cut = text.indexOf(QLatin1Char('\n'), text.size() / 2);
    const QString kept = cut < 0 ? QString() : text.mid(cut + 1);
    writeFileAtomically(filePath, kept.toUtf8());
}

} // namespace vt
