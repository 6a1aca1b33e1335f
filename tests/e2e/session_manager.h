#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace vt::e2e {

// A desktop session manager of the X session management protocol (XSMP, over ICE), as a logout
// drives one: clients connect through `address()` (the value of SESSION_MANAGER), register, and
// at `logOut` are told to save themselves for a shutdown, may ask to talk to the person, and
// answer whether the shutdown goes on; `die` then ends them. Listens on the local transport only
// and lets every local client in. Runs on a thread of its own; what clients did is read back as
// `events` ("registered", "interact-request", "interact-done cancel", "interact-done go",
// "save-done ok", "save-done failed", "closed").
class SessionManager
{
public:
    SessionManager();
    ~SessionManager();
    SessionManager(const SessionManager &) = delete;
    SessionManager &operator=(const SessionManager &) = delete;

    // Empty when listening failed.
    QString address() const;
    int clients() const;
    QStringList events() const;

    // A save for a shutdown, letting the client talk to the person, to every client.
    void logOut();
    // Tells every client the shutdown was cancelled, or that it is to end now.
    void cancelShutdown();
    void die();

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vt::e2e
