/*
 * Carries ending signals from a signal handler into Qt through a non-blocking pipe. The handler
 * writes one byte, the notifier on the read end wakes the event loop, and drain() emits `received`
 * for each byte. The pipe and the counter are globals because a handler is given no object.
 */
#include "platform/process/termination_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vt {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP};
int g_signalPipe[2] = {-1, -1};
std::atomic<int> g_signalsSeen{0};

extern "C" void onEndingSignal(int signal)
{
    // The interrupted code may be about to read errno, and write can change it.
    const int savedErrno = errno;
    // A second signal, say SIGTERM (15), exits with 143.
    if (g_signalsSeen.fetch_add(1) > 0)
        ::_exit(128 + signal);
    const auto byte = static_cast<unsigned char>(signal);
    // Full or closed: the first byte is already waiting, or nobody listens any more.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    // Counter, pipe and notifier are ready before the handlers go in, since a signal may come at
    // once.
    g_signalsSeen = 0;
    m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (const int signal : kEndingSignals)
        m_installed = ::sigaction(signal, &action, nullptr) == 0 && m_installed;
}

TerminationSignals::~TerminationSignals()
{
    // The default actions return before the pipe closes, so a later signal is not written to a
    // closed or reused descriptor.
    for (const int signal : kEndingSignals)
        ::signal(signal, SIG_DFL);
    m_notifier.reset();
    for (int &fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::drain()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(g_signalPipe[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        // An emptied pipe reads as -1 with EAGAIN, which ends the loop.
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT received(int(bytes[i]));
    }
}

} // namespace vt
