// A stand-in MCP client for tests: starts the helper given as its first argument as its own child,
// with this process's stdin, stdout and environment, and ends with the helper's exit code. The
// runner sees this program as the AI client above the helper.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: vt_mcp_test_client HELPER [ARGS...]\n", stderr);
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0)
        return 3;
    if (child == 0) {
        ::execv(argv[1], argv + 1);
        std::fprintf(stderr, "vt_mcp_test_client: %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
