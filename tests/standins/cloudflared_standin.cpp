// A stand-in for the connector program in tests. It accepts only the command line the app uses
// ("tunnel --no-autoupdate --pidfile <path> run", else exit 2), writes its pid to the pid file, and
// appends to the side file named by VT_STANDIN_SIDE, each line led by its pid: "argv …" (the
// arguments, tab-separated), "token <TUNNEL_TOKEN>", "mark <VT_STANDIN_MARK>", "pdeathsig <n>" and
// "signal <n>" for each signal. It then follows commands, one a line, from the FIFO named by
// VT_STANDIN_FIFO: "out <text>" / "err <text>" print a line, "rawout <hex>" / "rawerr <hex>" write
// bytes, "exit <code>" ends, "ignore-term" keeps it alive through SIGTERM. Without a FIFO it waits
// for a signal. Plain POSIX, no shell: /proc/<pid>/exe names this program itself.

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_side = -1;
volatile sig_atomic_t g_ignoreTerm = 0;

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void note(const std::string &text)
{
    if (g_side < 0)
        return;
    const std::string line = std::to_string(::getpid()) + " " + text + "\n";
    writeAll(g_side, line.data(), line.size());
}

// Async-signal-safe: one write of a line built on the stack.
void onSignal(int sig)
{
    if (g_side >= 0) {
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%d signal %d\n", int(::getpid()), sig);
        if (n > 0)
            (void)!::write(g_side, buf, size_t(n));
    }
    if (sig == SIGTERM && g_ignoreTerm)
        return;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

std::string fromHex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

void run(const std::string &command)
{
    const size_t space = command.find(' ');
    const std::string verb = command.substr(0, space);
    const std::string arg = space == std::string::npos ? std::string() : command.substr(space + 1);
    if (verb == "out" || verb == "err") {
        const std::string line = arg + "\n";
        writeAll(verb == "out" ? 1 : 2, line.data(), line.size());
    } else if (verb == "rawout" || verb == "rawerr") {
        const std::string bytes = fromHex(arg);
        writeAll(verb == "rawout" ? 1 : 2, bytes.data(), bytes.size());
    } else if (verb == "exit") {
        std::_Exit(std::atoi(arg.c_str()));
    } else if (verb == "ignore-term") {
        g_ignoreTerm = 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6 || std::strcmp(argv[1], "tunnel") != 0 || std::strcmp(argv[2], "--no-autoupdate") != 0
        || std::strcmp(argv[3], "--pidfile") != 0 || std::strcmp(argv[5], "run") != 0)
        return 2;
    if (const char *side = std::getenv("VT_STANDIN_SIDE"))
        g_side = ::open(side, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ::signal(SIGTERM, onSignal);
    ::signal(SIGINT, onSignal);
    ::signal(SIGHUP, onSignal);

    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(i > 1 ? "\t" : "") + argv[i];
    note("argv " + args);
    const char *token = std::getenv("TUNNEL_TOKEN");
    note(std::string("token ") + (token ? token : "(none)"));
    const char *mark = std::getenv("VT_STANDIN_MARK");
    note(std::string("mark ") + (mark ? mark : "(none)"));
    int deathSignal = 0;
    ::prctl(PR_GET_PDEATHSIG, &deathSignal);
    note("pdeathsig " + std::to_string(deathSignal));

    const char *fifo = std::getenv("VT_STANDIN_FIFO");
    const int control = fifo ? ::open(fifo, O_RDWR | O_CLOEXEC) : -1; // read-write: never an EOF

    // Written last, so a test that sees the pid file knows the side file is written and the FIFO
    // is open.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const int pidFd = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (pidFd >= 0) {
        writeAll(pidFd, pid.data(), pid.size());
        ::close(pidFd);
    }

    if (control < 0) {
        for (;;)
            ::pause();
    }
    std::string pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(control, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        pending.append(buf, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            run(command);
        }
    }
}
