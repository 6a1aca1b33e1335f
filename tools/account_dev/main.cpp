// velmar-account-dev [--port N] [--account-email E] [--fail-item-uploads STATUS] [--verbose]
// Serves the local account service on 127.0.0.1 until interrupted.

#include "support/local_account_service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    int port = 8765;
    vt::test::LocalAccountService::Options options;
    int itemUploadFailure = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--account-email" && i + 1 < argc) {
            options.accountEmail = argv[++i];
        } else if (arg == "--fail-item-uploads" && i + 1 < argc) {
            // Every item upload answers this status: how the app shows uploads that keep failing.
            itemUploadFailure = std::atoi(argv[++i]);
            if (itemUploadFailure < 400 || itemUploadFailure > 599) {
                std::fprintf(stderr, "velmar-account-dev: --fail-item-uploads needs a status from 400 to 599\n");
                return 2;
            }
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--account-email E] [--fail-item-uploads STATUS] [--verbose]\n", argv[0]);
            return 2;
        }
    }
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "velmar-account-dev: bad port\n");
        return 2;
    }

    // Block the stop signals in every thread, then wait for one here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vt::test::LocalAccountService service(options);
    if (!service.start(port)) {
        std::fprintf(stderr, "velmar-account-dev: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    if (itemUploadFailure)
        service.failItemUploads(itemUploadFailure);
    std::printf("velmar-account-dev: %s (account %s)\n", service.origin().c_str(), options.accountEmail.c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    service.stop();
    return 0;
}
