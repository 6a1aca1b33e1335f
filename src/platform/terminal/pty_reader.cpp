#include "platform/terminal/pty_reader.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace vt {

namespace {

// Reads gather here before they are queued under the lock: the kernel hands a few KiB per read.
constexpr qsizetype gatherBytes = 64 * 1024;
// How a chunk grows: from a few hundred bytes, doubling, to its full size once it needs this much.
constexpr qsizetype smallestChunk = 256;
constexpr qsizetype fullChunkFrom = 32 * 1024;

// Readers holding an echo that their owners have not taken yet.
std::atomic<int> echoesQueued{0};

// The descriptors whose owners read them themselves and wait for the echo of input: it waits in
// the terminal, unread, and only a look at the descriptor tells whether it came.
std::mutex awaitedMutex;
std::vector<int> awaited;
std::atomic<int> awaitedCount{0};

void setAwaited(int fd, bool on)
{
    const std::lock_guard lock(awaitedMutex);
    const auto it = std::find(awaited.begin(), awaited.end(), fd);
    if (on && it == awaited.end())
        awaited.push_back(fd);
    else if (!on && it != awaited.end())
        awaited.erase(it);
    awaitedCount.store(int(awaited.size()), std::memory_order_relaxed);
}

} // namespace

bool PtyReader::echoWaiting()
{
    if (echoesQueued.load(std::memory_order_relaxed) > 0)
        return true;
    if (awaitedCount.load(std::memory_order_relaxed) == 0)
        return false;
    const std::lock_guard lock(awaitedMutex);
    // Asked between a flood's slices: the list is kept, not made anew each time.
    static std::vector<pollfd> fds;
    fds.clear();
    for (const int fd : awaited)
        fds.push_back({fd, POLLIN, 0});
    return ::poll(fds.data(), nfds_t(fds.size()), 0) > 0;
}

PtyReader::PtyReader(int fd, std::function<void(bool echo)> ready)
    : m_fd(fd)
    , m_ready(std::move(ready))
    , m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        ::close(m_wakeFd);
        throw;
    }
}

PtyReader::~PtyReader()
{
    stop();
    ::close(m_wakeFd);
}

void PtyReader::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    m_chunks.clear();
    m_queued = 0;
    dropEcho();
    leaveToThisThread();
}

void PtyReader::dropEcho()
{
    m_echoExpected = false;
    if (std::exchange(m_echoQueued, false))
        echoesQueued.fetch_sub(1, std::memory_order_relaxed);
}

void PtyReader::expectEcho(bool ownerReads)
{
    const std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    m_echoExpected = true;
    if (ownerReads) {
        m_ownerReads = true;
        if (!std::exchange(m_echoUnread, true))
            setAwaited(m_fd, true);
    }
}

void PtyReader::leaveToThisThread()
{
    m_ownerReads = false;
    if (std::exchange(m_echoUnread, false))
        setAwaited(m_fd, false);
}

void PtyReader::keepReading()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_ownerReads)
            return;
        leaveToThisThread();
    }
    wake();
}

QByteArray PtyReader::readNow()
{
    const std::unique_lock reading(m_readMutex, std::try_to_lock);
    if (!reading.owns_lock())
        return {};
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping || m_ended || !m_chunks.empty())
            return {};
    }
    char buffer[ownerReadBytes];
    ssize_t n = 0;
    do
        n = ::read(m_fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return {};
    {
        const std::lock_guard lock(m_mutex);
        m_echoExpected = false; // taken: nothing is queued, so no echo is counted
        if (std::exchange(m_echoUnread, false))
            setAwaited(m_fd, false);
    }
    return QByteArray(buffer, qsizetype(n));
}

qsizetype PtyReader::queued() const
{
    return m_queued.load();
}

PtyReader::Taken PtyReader::take()
{
    Taken taken;
    bool roomMade = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return taken;
        if (!m_chunks.empty()) {
            taken.chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
            if (m_echoQueued && m_echoChunk-- == 0)
                dropEcho(); // the chunk with the first output after the input
            m_queued -= taken.chunk.size();
            if (m_waitingForRoom && m_queued.load() < queueBytes) {
                m_waitingForRoom = false;
                roomMade = true;
            }
        }
        taken.more = !m_chunks.empty();
        if (!taken.more) {
            m_reported = false;
            taken.ended = m_ended;
            taken.error = m_error;
            taken.caughtUp = m_ended || (m_caughtUpAsked > 0 && m_caughtUpDone == m_caughtUpAsked);
        }
    }
    if (roomMade)
        wake();
    // Listeners may keep what they get (the recorder holds pieces until its flush): a chunk made
    // its full size but taken before it filled up gives back the room it did not use.
    if (taken.chunk.capacity() - taken.chunk.size() > chunkBytes / 4)
        taken.chunk.squeeze();
    return taken;
}

void PtyReader::askCaughtUp()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_caughtUpAsked;
        leaveToThisThread(); // only this thread answers it
    }
    wake();
}

void PtyReader::wake()
{
    const std::uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
}

void PtyReader::report(std::unique_lock<std::mutex> &lock, bool echo)
{
    if ((m_reported && !echo) || m_stopping)
        return;
    m_reported = true;
    lock.unlock();
    m_ready(echo);
}

void PtyReader::push(const char *data, qsizetype size)
{
    std::unique_lock lock(m_mutex);
    // The owner takes the front whole: chunks grow up to its bound, so a flood arrives in few.
    // An echo or a prompt is a few bytes: a block of the full size for it (mapped afresh by the
    // allocator, shrunk again when taken) cost more than the rest of its way through this thread.
    // So a chunk starts at what it holds and doubles, and is made its full size at once when it
    // needs `fullChunkFrom`: a flood's chunk moves only while small.
    if (m_chunks.empty() || m_chunks.back().size() + size > chunkBytes)
        m_chunks.emplace_back();
    QByteArray &back = m_chunks.back();
    if (const qsizetype need = back.size() + size; back.capacity() < need)
        back.reserve(need >= fullChunkFrom ? chunkBytes : std::max(2 * need, smallestChunk));
    back.append(data, size);
    m_queued += size;
    // The first output after input is reported again even when a report is pending: the owner
    // may take it ahead of other work.
    bool echo = false;
    if (m_echoExpected && !m_echoQueued) {
        m_echoQueued = true;
        m_echoChunk = m_chunks.size() - 1;
        echo = true;
    }
    report(lock, echo);
    // Counted once its report is on its way: a flood's feed yields to a waiting echo, and a count
    // seen before the report would have it yield over and over while this thread waits for a core.
    // (Taken meanwhile, the count dips below zero for that moment.)
    if (echo)
        echoesQueued.fetch_add(1, std::memory_order_relaxed);
}

void PtyReader::run()
{
    pthread_setname_np(pthread_self(), "pty reader"); // how profilers and `top -H` tell it apart
    const auto buffer = std::make_unique<char[]>(size_t(gatherBytes));
    bool ended = false;
    for (;;) {
        quint64 asked = 0;
        bool ownerReads = false;
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            asked = m_caughtUpAsked;
            ownerReads = m_ownerReads;
        }
        bool full = false;
        if (!ended && !ownerReads) {
            const std::lock_guard reading(m_readMutex);
            qsizetype got = 0;
            int error = 0;
            for (;;) {
                if (got == gatherBytes || (got > 0 && m_queued.load() + got >= queueBytes)) {
                    push(buffer.get(), got);
                    got = 0;
                }
                if (m_queued.load() >= queueBytes) {
                    const std::lock_guard lock(m_mutex);
                    if (m_queued.load() >= queueBytes) {
                        m_waitingForRoom = true; // `take` wakes this thread once it made room
                        full = true;
                        break;
                    }
                }
                const ssize_t n = ::read(m_fd, buffer.get() + got, size_t(gatherBytes - got));
                if (n > 0) {
                    got += n;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                // End of file, or EIO once no process holds the terminal's other side any more.
                ended = true;
                error = n < 0 && errno != EIO ? errno : 0;
                break;
            }
            if (got > 0)
                push(buffer.get(), got);
            if (ended) {
                std::unique_lock lock(m_mutex);
                m_ended = true;
                m_error = error;
                report(lock);
            }
        }
        if (!full && !ownerReads && asked > 0) {
            std::unique_lock lock(m_mutex);
            if (m_caughtUpDone != asked) {
                m_caughtUpDone = asked;
                report(lock);
            }
        }
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {ended || full || ownerReads ? -1 : m_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return; // cannot happen with valid descriptors; `stop` still joins
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(m_wakeFd, &count, sizeof count);
        }
    }
}

} // namespace vt
