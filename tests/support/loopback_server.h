#pragma once
// Serving a fake HTTP service on a free loopback port from a thread of its own.

#include <httplib.h>

#include <chrono>
#include <thread>

namespace vt::test {

// Binds `server` to a free port of 127.0.0.1 and serves it on `thread`; returns the port once the
// server runs, or 0 when no port could be bound.
inline int serveOnLoopback(httplib::Server &server, std::thread &thread)
{
    server.set_keep_alive_timeout(1);
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 0;
    thread = std::thread([&server] { server.listen_after_bind(); });
    for (int i = 0; i < 2000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

// Stops serving and waits for the thread.
inline void stopServing(httplib::Server *server, std::thread &thread)
{
    if (server)
        server->stop();
    if (thread.joinable())
        thread.join();
}

} // namespace vt::test
