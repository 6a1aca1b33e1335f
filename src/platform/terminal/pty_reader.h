#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vt {

// Reads the master side of a pseudo-terminal on a thread of its own for as long as it has bytes,
// so the program writing to it never waits on the owner's event loop (the kernel passes a few KiB
// per read and refills only once they are taken). What it reads waits in a bounded queue; when
// the queue is full it stops reading and the writer blocks, as with any slow terminal. Owned by
// the pseudo-terminal's process object; `take`, `askCaughtUp`, `expectEcho` and `stop` are the
// owner's thread's, `ready` runs on the reader's own thread and must only post to the owner.
class PtyReader
{
public:
    // The most one `take` hands over: one emulator write, one log add and one change signal cover
    // what would be dozens of reads, and the owner's loop gets back to input and paint soon.
    static constexpr qsizetype chunkBytes = 256 * 1024;
    // What may wait untaken before reading stops (overshot by at most one gathering of reads).
    static constexpr qsizetype queueBytes = 1024 * 1024;

    // Starts reading `fd` (non-blocking; stays the caller's, and open until `stop` returns).
    // `ready` is called when there is something to take after the owner found nothing left:
    // once per batch, never per read; and once more, with `echo` true, when the first output after
    // `expectEcho` is queued, so the owner can take it ahead of other work.
    PtyReader(int fd, std::function<void(bool echo)> ready);
    ~PtyReader();
    PtyReader(const PtyReader &) = delete;
    PtyReader &operator=(const PtyReader &) = delete;

    struct Taken {
        QByteArray chunk;
        // More is queued: take again (from the event loop, so input and paint come in between).
        bool more = false;
        // The end of the output (end of file or an error) and nothing is left before it.
        bool ended = false;
        int error = 0; // with `ended`: 0 at the end of file or EIO, else the errno of the read
        // Everything readable when `askCaughtUp` was last called has been taken.
        bool caughtUp = false;
    };
    Taken take();
    // Asks the reader to read what is ready now, then report `caughtUp` (through `ready`).
    void askCaughtUp();
    // Input went to the program: what it writes next is likely its echo, which a person waits for.
    // With `ownerReads` the owner reads the output itself from now on (`readNow`, when the
    // descriptor is readable), as long as it comes in small pieces: this thread leaves the
    // descriptor alone until `keepReading`.
    void expectEcho(bool ownerReads = false);
    // The owner's own read of what is ready (at most `ownerReadBytes`). A small piece handed over by
    // this thread would wait for two wakes, this thread's and then the owner's, each a core's wake
    // from idle. Only while nothing is queued and this thread is not reading, so that the output
    // keeps its order; empty otherwise, and at the end of the output, which this thread reports
    // after what it queued. Empty, or a burst, and this thread should read on (`keepReading`).
    QByteArray readNow();
    static constexpr qsizetype ownerReadBytes = 4096;
    // A read of more than this is a burst (a listing, a flood): the kernel hands a terminal's
    // output on in pieces of up to about 4 KiB, so a full read is not the only sign of one.
    static constexpr qsizetype burstBytes = 1024;
    // This thread reads the descriptor again (after `expectEcho(true)`).
    void keepReading();
    // Some reader of this process holds an echo its owner has not taken yet: work on the owner's
    // thread that can wait (another session's flood) gives way. Any thread.
    static bool echoWaiting();
    // Joins the thread; nothing more is read, queued or reported. Prompt: the thread only ever
    // blocks waiting for the descriptor or for this. Later `take`s find nothing.
    void stop();

    // Bytes waiting to be taken.
    qsizetype queued() const;

private:
    void run();
    void wake();
    // Queues what was read; reports when the owner is not already due to take.
    void push(const char *data, qsizetype size);
    void report(std::unique_lock<std::mutex> &lock, bool echo = false);
    void dropEcho();
    // Under the lock: this thread reads the descriptor again.
    void leaveToThisThread();

    const int m_fd;
    const std::function<void(bool)> m_ready;
    const int m_wakeFd;

    // Held by whoever reads the descriptor, from the read to the queueing of what it got.
    std::mutex m_readMutex;
    mutable std::mutex m_mutex;
    std::deque<QByteArray> m_chunks;
    std::atomic<qsizetype> m_queued{0};
    bool m_reported = false; // `ready` was called and the owner has not yet found the queue empty
    bool m_waitingForRoom = false;
    bool m_ended = false;
    int m_error = 0;
    quint64 m_caughtUpAsked = 0;
    quint64 m_caughtUpDone = 0;
    bool m_stopping = false;
    bool m_echoExpected = false;
    bool m_ownerReads = false; // the owner reads the descriptor for now
    bool m_echoUnread = false; // and the echo of its input has not come yet (`echoWaiting` looks)
    bool m_echoQueued = false; // counted in the process-wide count until taken
    size_t m_echoChunk = 0;    // with `m_echoQueued`: the queued chunk that holds it

    std::thread m_thread; // last: starts once everything above exists
};

} // namespace vt
