/*
 * Plays the session manager's side of XSMP for tests, with one thread that owns all traffic to the
 * clients. The constructor opens the listeners and starts that thread, which polls a wake pipe,
 * the listeners and the accepted connections. Incoming messages reach the SMlib callbacks set in
 * newClient, and these answer the client and mostly leave a line in the event list. The public
 * calls that send something only queue a command and wake the thread, so they return before any
 * message goes out. One mutex guards the lists that the caller's thread and the manager's thread
 * share.
 */
#include "e2e/session_manager.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vt::e2e {

class SessionManager::Impl
{
public:
    Impl()
    {
        char error[256] = {};
        // A client gone is noticed where its messages are read; the default would end the process.
        IceSetIOErrorHandler([](IceConn) {});
        // Registers newClient with this object as its data, so it has to come before any
        // connection is accepted.
        if (!SmsInitialize("velmar-test", "1.0", &Impl::newClient, this, &Impl::allowLocal, sizeof error, error))
            return;
        int count = 0;
        IceListenObj *listeners = nullptr;
        if (!IceListenForConnections(&count, &listeners, sizeof error, error))
            return;
        // Listeners of other transports are closed, and the first one kept gives the address. With
        // tcp/a:1, local/b:2 and unix/b:3 the first is closed, the other two are listened on, and
        // the address is local/b:2.
        for (int i = 0; i < count; ++i) {
            char *id = IceGetListenConnectionString(listeners[i]);
            const QString text = QString::fromLatin1(id);
            std::free(id);
            // The local transport only: a client of this machine, nothing over the network.
            if (text.startsWith(QLatin1String("local/")) || text.startsWith(QLatin1String("unix/"))) {
                IceSetHostBasedAuthProc(listeners[i], &Impl::allowLocal);
                m_listeners.push_back(listeners[i]);
                if (m_address.isEmpty())
                    m_address = text;
            } else {
                ::close(IceGetListenConnectionNumber(listeners[i]));
            }
        }
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        // Started last: the thread reads m_listeners and m_wake without the lock, so both must be
        // final by now. An earlier return leaves m_thread not joinable, which the destructor
        // checks.
        m_thread = std::thread([this] { loop(); });
    }

    ~Impl()
    {
        if (m_thread.joinable()) {
            post({}); // an empty command stops the loop
            m_thread.join();
        }
        // Closed only after the join, because the loop polls and reads this pipe until it ends.
        // Entries still at -1 were never opened.
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }

    QString m_address;

    // Counts a client from newClient on, so it can be included before its "registered" event
    // appears.
    int clients() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_clients.size());
    }
    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Runs `command` on the manager's thread.
    void post(std::function<void()> command)
    {
        {
            // Queued before the byte is written, so a loop woken by that byte finds the command.
            // The lock is released before the write.
            std::lock_guard lock(m_mutex);
            m_commands.push_back(std::move(command));
        }
        const char byte = 1;
        (void)::write(m_wake[1], &byte, 1);
    }

    // Walks m_clients without the lock, which holds only on the manager's thread, the one that
    // changes the list. Call it through post.
    void forEachClient(void (*send)(SmsConn))
    {
        for (const Client &c : m_clients)
            send(c.sms);
    }
    // Asks for both global and local state to be saved, as part of a shutdown, with any kind of
    // interaction allowed and no hurry.
    static void saveForShutdown(SmsConn sms) { SmsSaveYourself(sms, SmSaveBoth, True, SmInteractStyleAny, False); }

private:
    struct Client {
        SmsConn sms = nullptr;
        IceConn ice = nullptr;
    };

    // Takes m_mutex itself, so the caller must not hold it.
    void note(const QString &event)
    {
        std::lock_guard lock(m_mutex);
        m_events << event;
    }

    // Accepts whatever host name it is given. It serves both as the SMlib host check and as the
    // one of each kept listener.
    static Bool allowLocal(char *) { return True; }

    // Called by SMlib from inside IceProcessMessages when a client opens the session protocol. It
    // stores the client, fills in the callbacks, and names the filled ones in the mask; a callback
    // added here needs its bit there too.
    static Status newClient(SmsConn sms, SmPointer data, unsigned long *mask, SmsCallbacks *cb, char **)
    {
        auto *self = static_cast<Impl *>(data);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_clients.push_back(Client{sms, SmsGetIceConnection(sms)});
        }
        std::memset(cb, 0, sizeof *cb);
        cb->register_client.callback = &Impl::registerClient;
        cb->register_client.manager_data = data;
        // Permission is given at once, after the request is noted, so "interact-request" precedes
        // the "interact-done" it leads to.
        cb->interact_request.callback = [](SmsConn s, SmPointer d, int) {
            static_cast<Impl *>(d)->note(QStringLiteral("interact-request"));
            SmsInteract(s);
        };
        cb->interact_request.manager_data = data;
        // The client's answer is only recorded. The test reads it from the events and chooses
        // between cancelShutdown and die.
        cb->interact_done.callback = [](SmsConn, SmPointer d, Bool cancel) {
            static_cast<Impl *>(d)->note(cancel ? QStringLiteral("interact-done cancel") : QStringLiteral("interact-done go"));
        };
        cb->interact_done.manager_data = data;
        cb->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {};
        cb->save_yourself_request.manager_data = data;
        cb->save_yourself_phase2_request.callback = [](SmsConn s, SmPointer) { SmsSaveYourselfPhase2(s); };
        cb->save_yourself_phase2_request.manager_data = data;
        cb->save_yourself_done.callback = [](SmsConn, SmPointer d, Bool ok) {
            static_cast<Impl *>(d)->note(ok ? QStringLiteral("save-done ok") : QStringLiteral("save-done failed"));
        };
        cb->save_yourself_done.manager_data = data;
        // The reasons belong to the callback and are freed before drop ends the connection.
        cb->close_connection.callback = [](SmsConn s, SmPointer d, int count, char **reasons) {
            SmFreeReasons(count, reasons);
            static_cast<Impl *>(d)->drop(s);
        };
        cb->close_connection.manager_data = data;
        // The properties are not kept, but the callback owns both the array and each entry, so
        // both are freed.
        cb->set_properties.callback = [](SmsConn, SmPointer, int count, SmProp **props) {
            for (int i = 0; i < count; ++i)
                SmFreeProperty(props[i]);
            std::free(props);
        };
        cb->set_properties.manager_data = data;
        cb->delete_properties.callback = [](SmsConn, SmPointer, int count, char **names) {
            for (int i = 0; i < count; ++i)
                std::free(names[i]);
            std::free(names);
        };
        cb->delete_properties.manager_data = data;
        // Nothing is stored, so a client that asks gets an empty list and is not left waiting for
        // a reply.
        cb->get_properties.callback = [](SmsConn s, SmPointer) { SmsReturnProperties(s, 0, nullptr); };
        cb->get_properties.manager_data = data;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
                | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
                | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
                | SmsGetPropertiesProcMask;
        return 1;
    }

    // Gives every client a fresh ID, whatever previous one it offers.
    static Status registerClient(SmsConn sms, SmPointer data, char *previousId)
    {
        auto *self = static_cast<Impl *>(data);
        std::free(previousId);
        char *id = SmsGenerateClientID(sms);
        if (!id) {
            // No network address to build one from: any unique text does here.
            static int next = 0;
            const QByteArray made = "1velmartest" + QByteArray::number(::getpid()) + "x" + QByteArray::number(++next);
            // Copied with strdup so that the free below fits both sources of the ID. For process
            // 4321 the first made-up one is 1velmartest4321x1.
            id = strdup(made.constData());
        }
        SmsRegisterClientReply(sms, id);
        std::free(id);
        self->note(QStringLiteral("registered"));
        return 1;
    }

    void drop(SmsConn sms)
    {
        // Fetched first, since SmsCleanUp frees the session connection it is read from.
        IceConn ice = SmsGetIceConnection(sms);
        SmsCleanUp(sms);
        // Without this the close would negotiate with a peer that may already be gone.
        IceSetShutdownNegotiation(ice, False);
        IceCloseConnection(ice);
        {
            std::lock_guard lock(m_mutex);
            m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), [&](const Client &c) { return c.sms == sms; }),
                            m_clients.end());
            m_pendingIce.erase(std::remove(m_pendingIce.begin(), m_pendingIce.end(), ice), m_pendingIce.end());
        }
        // Outside the block above, because note locks the same mutex, which is not recursive.
        note(QStringLiteral("closed"));
    }

    // Each pass rebuilds the poll set in a fixed order: the wake pipe at 0, then the listeners,
    // then the connections. With two listeners the first connection is at index 3, and the checks
    // below rely on that.
    void loop()
    {
        for (;;) {
            std::vector<pollfd> fds;
            fds.push_back({m_wake[0], POLLIN, 0});
            for (IceListenObj l : m_listeners)
                fds.push_back({IceGetListenConnectionNumber(l), POLLIN, 0});
            std::vector<IceConn> conns;
            {
                std::lock_guard lock(m_mutex);
                // A connection stays in m_pendingIce after newClient adds its client, so the
                // search below keeps it from being polled twice.
                conns = m_pendingIce;
                for (const Client &c : m_clients)
                    if (std::find(conns.begin(), conns.end(), c.ice) == conns.end())
                        conns.push_back(c.ice);
            }
            for (IceConn c : conns)
                fds.push_back({IceConnectionNumber(c), POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                char buffer[64];
                // The pipe is non-blocking, so this ends once it is empty. Several bytes may stand
                // for one batch of commands.
                while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
                }
                std::deque<std::function<void()>> commands;
                {
                    std::lock_guard lock(m_mutex);
                    commands.swap(m_commands);
                }
                // Run in the order posted and without the lock, so a command may take it. An empty
                // one ends the thread and discards those behind it.
                for (auto &command : commands) {
                    if (!command)
                        return;
                    command();
                }
            }
            for (std::size_t i = 0; i < m_listeners.size(); ++i) {
                if (!(fds[1 + i].revents & POLLIN))
                    continue;
                IceAcceptStatus status;
                if (IceConn ice = IceAcceptConnection(m_listeners[i], &status); ice && status == IceAcceptSuccess) {
                    std::lock_guard lock(m_mutex);
                    m_pendingIce.push_back(ice);
                }
            }
            for (std::size_t i = 0; i < conns.size(); ++i) {
                // Hang-ups and errors count too, so that the read below finds out that the peer
                // has gone.
                if (!(fds[1 + m_listeners.size() + i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                IceConn ice = conns[i];
                // The callbacks run inside this call and lock m_mutex themselves, so it must not
                // be held here.
                const IceProcessMessagesStatus status = IceProcessMessages(ice, nullptr, nullptr);
                if (status == IceProcessMessagesIOError) {
                    SmsConn gone = nullptr;
                    {
                        std::lock_guard lock(m_mutex);
                        for (const Client &c : m_clients)
                            if (c.ice == ice)
                                gone = c.sms;
                    }
                    // A client with a session goes through drop and leaves a "closed" event; a
                    // connection lost before that is closed without one.
                    if (gone) {
                        drop(gone);
                    } else {
                        std::lock_guard lock(m_mutex);
                        m_pendingIce.erase(std::remove(m_pendingIce.begin(), m_pendingIce.end(), ice), m_pendingIce.end());
                        IceSetShutdownNegotiation(ice, False);
                        IceCloseConnection(ice);
                    }
                }
            }
        }
    }

    std::vector<IceListenObj> m_listeners;
    std::vector<IceConn> m_pendingIce; // accepted, still negotiating or registered
    std::vector<Client> m_clients;
    QStringList m_events;
    std::deque<std::function<void()>> m_commands;
    // Guards m_pendingIce, m_clients, m_events and m_commands.
    mutable std::mutex m_mutex;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

SessionManager::SessionManager()
    : d(std::make_unique<Impl>())
{
}

SessionManager::~SessionManager() = default;

QString SessionManager::address() const
{
    return d->m_address;
}

int SessionManager::clients() const
{
    return d->clients();
}

QStringList SessionManager::events() const
{
    return d->events();
}

void SessionManager::logOut()
{
    d->post([this] { d->forEachClient(&Impl::saveForShutdown); });
}

void SessionManager::cancelShutdown()
{
    d->post([this] { d->forEachClient(&SmsShutdownCancelled); });
}

void SessionManager::die()
{
    d->post([this] { d->forEachClient(&SmsDie); });
}

} // namespace vt::e2e
