#include "data/ssh/ssh_link.h"

#include "data/ssh/socket_ssh_agent.h"
#include "data/ssh/ssh_key_import.h"
#include "domain/async/completer.h"
#include "domain/models/secret_bytes.h"
#include "domain/ports/file_channel.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vt {
namespace {

Q_LOGGING_CATEGORY(lcSshLink, "vt.data.ssh")

// Offered in this order of preference; libssh sends them as they stand.
constexpr const char *kLinkKeyExchange =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp521,ecdh-sha2-nistp384,"
    "ecdh-sha2-nistp256,diffie-hellman-group-exchange-sha256,diffie-hellman-group14-sha256";
constexpr const char *kLinkHostKeys =
    "ssh-ed25519,rsa-sha2-512,rsa-sha2-256,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256";
constexpr const char *kLinkCiphers =
    "aes256-gcm@openssh.com,aes128-gcm@openssh.com,chacha20-poly1305@openssh.com,aes256-ctr,aes128-ctr";
constexpr const char *kLinkMacs =
    "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512,hmac-sha1";

constexpr qsizetype kLinkReadSize = 64 * 1024;
// Output posted to the UI thread and not yet taken (delivered, or kept by the owner and not passed
// on yet): past this the worker stops reading, so the server's window closes instead of the event
// queue or the owner's queue growing without bound.
constexpr qint64 kLinkUnreadLimit = 1 << 20;
// keyboard-interactive left unanswered: refused, with the server still waiting for an answer.
constexpr int kQuestionLeftOpen = -100;
// What a server's questions may bring to the person: more prompts in one round end the login, and
// longer texts are cut.
constexpr int kMaxQuestions = 16;
constexpr qsizetype kMaxQuestionText = 256;
constexpr qsizetype kMaxInstructionText = 2048;
constexpr qsizetype kMaxBannerText = 16 * 1024;
// Read per turn of the loop before commands (a close, a write) are looked at again.
constexpr qint64 kLinkReadPerTurn = 256 * 1024;
constexpr qsizetype kLinkSftpChunk = 32 * 1024;
// Input written to the shell channel in one turn of the worker at most.
constexpr qsizetype kLinkWritePerTurn = 64 * 1024;
// libssh takes at most 4 KiB from the socket per look, so a 32 KiB packet needs several: looks that
// found no whole packet yet, before the loop turns to its commands and waits on the socket again.
// On a busy machine these few looks keep bulk output flowing better than a sleep per empty look.
constexpr int kLinkEmptyLooks = 16;
constexpr std::chrono::milliseconds kLinkAfterEndPoll{50};
// How long a closing link waits for its worker before it shuts the socket down.
constexpr std::chrono::milliseconds kLinkStopGrace{500};
// A killed run's channel that the server has not closed gets "KILL" again at this interval: a
// signal that reaches sshd before the command's process group exists is lost, and on a busy server
// that can take seconds. Closing the channel would not stop the command, so it is closed only once
// the server closed it, or after kLinkKillGiveUp.
constexpr std::chrono::milliseconds kLinkKillAgain{300};
constexpr std::chrono::seconds kLinkKillGiveUp{30};
// libssh ends its handshake after 10 s unless given a time-out of its own: only the TCP connect is
// bounded here, and a cancel shuts the socket down, so the handshake gets a week (libssh counts it
// in int milliseconds).
constexpr long kLinkHandshakeSeconds = 7 * 24 * 3600;

struct LinkSessionFree {
    void operator()(ssh_session s) const { ssh_free(s); }
};
struct LinkChannelFree {
    void operator()(ssh_channel c) const { ssh_channel_free(c); }
};
struct LinkSftpFree {
    void operator()(sftp_session s) const { sftp_free(s); }
};
using LinkSession = std::unique_ptr<ssh_session_struct, LinkSessionFree>;
using LinkChannel = std::unique_ptr<ssh_channel_struct, LinkChannelFree>;
using LinkSftp = std::unique_ptr<sftp_session_struct, LinkSftpFree>;

// A server's text, decoded and cut to `limit` characters, its control and format characters
// (escape sequences, a right-to-left override) dropped but for line ends and tabs: it can only be
// read.
QString serverText(const char *text, qsizetype limit)
{
    if (!text)
        return {};
    QString decoded = QString::fromUtf8(text, qsizetype(::strnlen(text, size_t(limit) * 4))).left(limit);
    decoded.removeIf([](QChar c) {
        return c != u'\n' && c != u'\t'
               && (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format);
    });
    return decoded;
}

// The notice a server sends before the login, for the terminal: its text, lines ended for the
// screen.
QByteArray bannerText(const char *text)
{
    QString out = serverText(text, kMaxBannerText);
    if (out.trimmed().isEmpty())
        return {};
    out.remove(u'\r');
    out.replace(u'\n', QStringLiteral("\r\n"));
    if (!out.endsWith(QStringLiteral("\r\n")))
        out += QStringLiteral("\r\n");
    return out.toUtf8();
}

QString osText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The host-key algorithm this connection uses: the first offered one that fits the server's key
// (libssh 0.10 does not tell which one was negotiated; an RSA key is shown as the first RSA
// signature offered, which every server that has RSA-SHA2 picks).
QString negotiatedHostKeyType(ssh_key key)
{
    const QString keyName = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    const QStringList offered = QString::fromLatin1(kLinkHostKeys).split(QLatin1Char(','));
    for (const QString &name : offered) {
        if (name == keyName || (keyName == QLatin1String("ssh-rsa") && name.startsWith(QLatin1String("rsa-sha2-"))))
            return name;
    }
    return keyName;
}

struct LinkCommand {
    enum class Kind { write, resize, close, writeFile, execOpen, execKill };
    Kind kind = Kind::write;
    QByteArray bytes;
    int first = 0;
    int second = 0;
    QString path;
    quint64 id = 0;
};

} // namespace

// The UI thread's side: the handlers and the file writes waiting for their answer. Events reach it
// through a weak pointer, so those queued after the link is gone do nothing.
struct LinkUi {
    SshLinkHandlers handlers;
    std::map<quint64, std::shared_ptr<Completer<void>>> files;
    quint64 nextFile = 1;
    std::map<quint64, SshExecHandlers> execs;
    quint64 nextExec = 1;
    bool ended = false;

    // A write still waiting when the link goes fails as one on a closed connection; a run still
    // going ends without status, from the event loop.
    ~LinkUi()
    {
        for (auto &entry : files)
            entry.second->fail(std::make_exception_ptr(RemoteFileError("connection closed")));
        for (auto &entry : execs) {
            if (QCoreApplication *app = QCoreApplication::instance(); app && entry.second.ended)
                QMetaObject::invokeMethod(
                    app, [h = entry.second.ended] { h(std::nullopt); }, Qt::QueuedConnection);
        }
    }

    void execOutput(quint64 id, int stream, const QByteArray &chunk)
    {
        const auto it = execs.find(id);
        if (it == execs.end())
            return;
        const auto h = stream == 0 ? it->second.standardOutput : it->second.standardError;
        if (h)
            h(chunk);
    }

    void execEnded(quint64 id, std::optional<int> status)
    {
        const auto it = execs.find(id);
        if (it == execs.end())
            return;
        const auto h = it->second.ended;
        execs.erase(it);
        if (h)
            h(status);
    }

    void fileDone(quint64 id, const std::optional<QString> &error)
    {
        const auto it = files.find(id);
        if (it == files.end())
            return;
        const std::shared_ptr<Completer<void>> done = it->second;
        files.erase(it);
        if (error)
            done->fail(std::make_exception_ptr(RemoteFileError(error->toStdString())));
        else
            done->complete();
    }
};

// What the worker and the UI thread share. The libssh handles are the worker's alone; the queue,
// the host-key answer and the socket number are guarded by the mutex; flags are atomic.
struct LinkCore : std::enable_shared_from_this<LinkCore> {
    LinkCore(SshLinkSettings settings, SshLogin login, int columns, int rows)
        : settings(settings)
        , login(std::move(login))
        , columns(columns)
        , rows(rows)
        , wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~LinkCore()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    const SshLinkSettings settings;
    SshLogin login; // the worker's once started
    const int columns;
    const int rows;
    std::weak_ptr<LinkUi> ui;
    const int wakeFd;

    std::mutex mutex;
    std::condition_variable doneChanged;
    std::deque<LinkCommand> commands;
    std::optional<bool> hostKeyAnswer;
    // The person's answers to the server's questions: none yet, then none (refused) or the list.
    std::optional<std::optional<QStringList>> questionAnswers;
    int socketFd = -1;
    int libsshFd = -1; // worker only: libssh's copy of the socket

    std::atomic<bool> cancelled{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> established{false};
    std::atomic<bool> attached{false};
    std::atomic<bool> done{false};
    std::atomic<qint64> unread{0};
    std::atomic<bool> outputHeld{false}; // the shell's owner takes no output for now

    // A command's exec channel beside the shell.
    struct Exec {
        quint64 id = 0;
        LinkChannel channel;
        bool streamEnded[2] = {false, false};
        // Sent "KILL": its streams are still read to their end (what the command wrote before it
        // was killed still reaches its run), and the run ends once the server closes the channel.
        std::optional<std::chrono::steady_clock::time_point> killedAt;
        std::chrono::steady_clock::time_point lastKill;
    };

    // Worker only.
    LinkSession session;
    LinkChannel channel;
    std::vector<Exec> execs;
    OwnedSshKey acceptedHostKey;
    bool hostKeyRefused = false;
    QByteArray issueBanner; // the server's notice before the login, as the terminal shows it

    void wake()
    {
        const std::uint64_t one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
    }
    void drainWake()
    {
        std::uint64_t count = 0;
        (void)!::read(wakeFd, &count, sizeof count);
    }
    // Any thread: a blocked libssh call on the socket returns at once.
    void shutdownSocket()
    {
        const std::lock_guard lock(mutex);
        if (socketFd >= 0)
            ::shutdown(socketFd, SHUT_RDWR);
    }
    void cancel()
    {
        cancelled = true;
        wake();
        shutdownSocket();
    }
    // Any thread: the person's answers to the questions the worker waits on.
    void answer(std::optional<QStringList> answers)
    {
        {
            const std::lock_guard lock(mutex);
            questionAnswers = std::move(answers);
        }
        wake();
    }
    // Worker only: waits until `ready` (called under the mutex) holds; false once cancelled.
    template<typename F>
    bool waitFor(F ready)
    {
        for (;;) {
            if (cancelled)
                return false;
            {
                const std::lock_guard lock(mutex);
                if (ready())
                    return true;
            }
            pollfd fd{wakeFd, POLLIN, 0};
            ::poll(&fd, 1, -1);
            drainWake();
        }
    }
    void push(LinkCommand command)
    {
        {
            const std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        wake();
    }

    template<typename F>
    void post(F fn)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        std::weak_ptr<LinkUi> weak = ui;
        QMetaObject::invokeMethod(
            app,
            [weak, fn = std::move(fn)]() mutable {
                if (const std::shared_ptr<LinkUi> u = weak.lock())
                    fn(*u);
            },
            Qt::QueuedConnection);
    }

    void progress(SshStep step, std::optional<QString> detail = std::nullopt)
    {
        if (cancelled)
            return;
        const SshProgress p{step, std::move(detail)};
        post([p](LinkUi &u) {
            const auto h = u.handlers.progress;
            if (h)
                h(p);
        });
    }

    // UI thread: `size` posted bytes were taken; back under the limit, the worker reads on.
    void delivered(qint64 size)
    {
        const qint64 before = unread.fetch_sub(size);
        if (before >= kLinkUnreadLimit && before - size < kLinkUnreadLimit)
            wake();
    }

    void postOutput(QByteArray chunk)
    {
        const qint64 size = chunk.size();
        unread += size;
        std::shared_ptr<LinkCore> self = shared_from_this();
        // Counted off after the handler, which may keep the chunk and count it back on first.
        post([self, chunk = std::move(chunk), size](LinkUi &u) {
            const auto h = u.handlers.output;
            if (h)
                h(chunk);
            self->delivered(size);
        });
    }

    void postExecOutput(quint64 id, int stream, QByteArray chunk)
    {
        const qint64 size = chunk.size();
        unread += size;
        std::shared_ptr<LinkCore> self = shared_from_this();
        post([self, id, stream, chunk = std::move(chunk), size](LinkUi &u) {
            self->delivered(size);
            u.execOutput(id, stream, chunk);
        });
    }
    void postExecEnded(quint64 id, std::optional<int> status)
    {
        post([id, status](LinkUi &u) { u.execEnded(id, status); });
    }

    void run();
    void attempt();
    int openSocket();
    HostKeyInfo hostKeyOf();
    bool hostKeyChanged() const;
    bool waitForHostKeyAnswer();
    void authenticate(ssh_key key);
    int keyboardInteractive(const QByteArray &password);
    std::optional<QList<QByteArray>> askPerson(const SshQuestions &round);
    SshError classify(bool authFailure) const;
    bool waitAttached();
    void serve();
    void pump(ssh_channel c);
    bool writeOutgoing(std::deque<QByteArray> &outgoing, qsizetype &sent);
    void openExec(quint64 id, const QByteArray &command);
    void killExec(quint64 id);
    // Drops killed runs' channels once the server closed them, or sends "KILL" again and closes.
    void settleKilled(bool &waiting);
    // Reads what the runs' channels hold; ends those the server closed. False when the connection
    // is lost. `waiting`: a run whose output ended waits for its channel's close.
    int readAvailable(ssh_channel c, int stream, qint64 &turn, QByteArray &out);
    bool serveExecs(qint64 &turn, bool &waiting);
    bool inputHeld();
    std::optional<QString> writeFileNow(const LinkCommand &command);
    void closeConnection();
    void finishRun();
};

void LinkCore::run()
{
    std::optional<SshError> failure;
    try {
        attempt();
    } catch (const SshError &e) {
        failure = e;
    } catch (const std::exception &e) {
        // Nothing else may leave the thread: the attempt still ends with an SshError.
        failure = SshError(cancelled ? SshFailure::cancelled : SshFailure::unreachable, QString::fromUtf8(e.what()));
    }
    if (failure) {
        qCDebug(lcSshLink).noquote() << QStringLiteral("attempt ended: ") + failure->text();
        closeConnection();
        post([e = *failure](LinkUi &u) {
            const auto h = u.handlers.failed;
            if (h)
                h(e);
        });
        finishRun();
        return;
    }
    established = true;
    post([](LinkUi &u) {
        const auto h = u.handlers.established;
        if (h)
            h();
    });
    if (waitAttached()) {
        // The server's notice to those who log in comes first on the screen, as ssh shows it.
        if (!issueBanner.isEmpty())
            postOutput(std::exchange(issueBanner, QByteArray()));
        serve();
    } else {
        closeConnection();
    }
    finishRun();
}

void LinkCore::attempt()
{
    OwnedSshKey key;
    if (login.privateKeyPem) {
        try {
            key = importPrivateKey(login.privateKeyPem->trimmed(), login.passphrase);
        } catch (...) {
            // Whatever is wrong with the key text, the person is asked for the passphrase again.
            throw SshError(SshFailure::passphrase);
        }
    }
    progress(SshStep::connecting, login.host + QLatin1Char(':') + QString::number(login.port));
    int fd = openSocket();
    if (cancelled)
        throw SshError(SshFailure::cancelled);
    progress(SshStep::connected);

    session.reset(ssh_new());
    if (!session)
        throw SshError(SshFailure::unreachable, QStringLiteral("out of memory"));
    const QByteArray host = login.host.toUtf8();
    const QByteArray user = login.user.toUtf8();
    const unsigned int port = unsigned(login.port);
    const bool noConfig = false;
    const bool optionsSet = ssh_options_set(session.get(), SSH_OPTIONS_HOST, host.constData()) == SSH_OK
                            && ssh_options_set(session.get(), SSH_OPTIONS_PORT, &port) == SSH_OK
                            && ssh_options_set(session.get(), SSH_OPTIONS_USER, user.constData()) == SSH_OK
                            && ssh_options_set(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &noConfig) == SSH_OK
                            && ssh_options_set(session.get(), SSH_OPTIONS_KEY_EXCHANGE, kLinkKeyExchange) == SSH_OK
                            && ssh_options_set(session.get(), SSH_OPTIONS_HOSTKEYS, kLinkHostKeys) == SSH_OK
                            && ssh_options_set(session.get(), SSH_OPTIONS_CIPHERS_C_S, kLinkCiphers) == SSH_OK
                            && ssh_options_set(session.get(), SSH_OPTIONS_CIPHERS_S_C, kLinkCiphers) == SSH_OK
                            && ssh_options_set(session.get(), SSH_OPTIONS_HMAC_C_S, kLinkMacs) == SSH_OK
                            && ssh_options_set(session.get(), SSH_OPTIONS_HMAC_S_C, kLinkMacs) == SSH_OK;
    if (!optionsSet)
        throw SshError(SshFailure::unreachable, QString::fromUtf8(ssh_get_error(session.get())));
    const long handshake = kLinkHandshakeSeconds;
    ssh_options_set(session.get(), SSH_OPTIONS_TIMEOUT, &handshake);
    // libssh closes the descriptor it is given when it finds the connection lost, and otherwise
    // leaves it open. It gets a copy: ours stays open until closeConnection, so that neither a
    // second close nor a cancel's shutdown can reach a number another part of the app opened
    // meanwhile.
    libsshFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (libsshFd < 0)
        throw SshError(SshFailure::unreachable, osText(errno));
    ssh_options_set(session.get(), SSH_OPTIONS_FD, &libsshFd);
    if (ssh_connect(session.get()) != SSH_OK)
        throw classify(false);
    // Back to none: libssh's other waits are then unbounded, as before.
    const long none = 0;
    ssh_options_set(session.get(), SSH_OPTIONS_TIMEOUT, &none);

    const HostKeyInfo info = hostKeyOf();
    progress(SshStep::hostKey, info.keyType + QLatin1Char(' ') + info.fingerprint);
    post([info](LinkUi &u) {
        const auto h = u.handlers.hostKey;
        if (h)
            h(info);
    });
    if (!waitForHostKeyAnswer()) {
        hostKeyRefused = true;
        throw classify(false);
    }
    progress(SshStep::authenticating, key || login.agentKey ? QStringLiteral("key") : QStringLiteral("password"));
    authenticate(key.get());
    if (char *banner = ssh_get_issue_banner(session.get())) {
        issueBanner = bannerText(banner);
        ssh_string_free_char(banner);
    }
    key.reset();
    login.password.reset();
    login.passphrase.reset();
    login.privateKeyPem.reset();
    if (cancelled)
        throw SshError(SshFailure::cancelled);
    progress(SshStep::authenticated);
    progress(SshStep::shell);

    channel.reset(ssh_channel_new(session.get()));
    if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK
        || ssh_channel_request_pty_size(channel.get(), "xterm-256color", columns, rows) != SSH_OK
        || ssh_channel_request_shell(channel.get()) != SSH_OK)
        throw classify(false);
}

// A TCP connection of our own, so that its opening is bounded and can be cancelled.
int LinkCore::openSocket()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray host = login.host.toUtf8();
    const QByteArray port = QByteArray::number(login.port);
    const int lookup = ::getaddrinfo(host.constData(), port.constData(), &hints, &found);
    if (lookup != 0)
        throw SshError(SshFailure::unreachable, QString::fromLocal8Bit(::gai_strerror(lookup)));
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);

    const auto deadline = std::chrono::steady_clock::now() + settings.connectTimeout;
    int lastError = ECONNREFUSED;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        while (error == EINPROGRESS) {
            if (cancelled) {
                ::close(fd);
                throw SshError(SshFailure::cancelled);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                error = ETIMEDOUT;
                break;
            }
            pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, int(left.count())) < 0 && errno != EINTR) {
                error = errno;
                break;
            }
            if (fds[1].revents)
                drainWake();
            if (fds[0].revents) {
                socklen_t size = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
        if (error == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            // Keystrokes and SFTP requests are small: none may wait for the previous one's ACK.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const std::lock_guard lock(mutex);
            socketFd = fd;
            return fd;
        }
        ::close(fd);
        lastError = error;
        if (error == ETIMEDOUT)
            break; // the time for the whole connect is spent
    }
    throw SshError(SshFailure::unreachable, osText(lastError));
}

HostKeyInfo LinkCore::hostKeyOf()
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session.get(), &key) != SSH_OK || !key)
        throw SshError(SshFailure::hostKey, QStringLiteral("unreadable"));
    acceptedHostKey.reset(key);
    unsigned char *hash = nullptr;
    size_t size = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &size) != SSH_OK || !hash)
        throw SshError(SshFailure::hostKey, QStringLiteral("unreadable"));
    const QByteArray digest(reinterpret_cast<const char *>(hash), qsizetype(size));
    ssh_clean_pubkey_hash(&hash);
    return HostKeyInfo{negotiatedHostKeyType(key),
                       QStringLiteral("SHA256:")
                                      + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals))};
}

// libssh 0.10 takes whatever key the server signs a later key exchange with; the one that was
// accepted is the only one this connection may go on with.
bool LinkCore::hostKeyChanged() const
{
    ssh_key current = nullptr;
    if (ssh_get_server_publickey(session.get(), &current) != SSH_OK || !current)
        return false; // no key exchange has completed since: nothing to compare
    const OwnedSshKey owned(current);
    return ssh_key_cmp(current, acceptedHostKey.get(), SSH_KEY_CMP_PUBLIC) != 0;
}

// True when the caller accepted the key. No packets are read meanwhile: the server waits.
bool LinkCore::waitForHostKeyAnswer()
{
    bool accepted = false;
    return waitFor([&] {
               if (hostKeyAnswer)
                   accepted = *hostKeyAnswer;
               return hostKeyAnswer.has_value();
           })
           && accepted;
}

// The agent's keys, public key, password, keyboard-interactive, then "none"; a method the server has stopped offering
// is not tried. A server that wants a second method after the key (a one-time code) gets its
// questions answered by the person.
void LinkCore::authenticate(ssh_key key)
{
    int offered = -1;
    // Once the server has refused a credential, a connection it drops during the remaining
    // methods (too many attempts, an abandoned question) ends the login as refused.
    bool refused = false;
    const auto tried = [&](int rc) {
        if (rc == SSH_AUTH_SUCCESS)
            return true;
        if (rc == SSH_AUTH_ERROR || cancelled)
            throw classify(refused && !cancelled);
        refused = true;
        offered = ssh_userauth_list(session.get(), nullptr);
        return false;
    };
    const auto offers = [&](int method) { return offered < 0 || (offered & method) != 0; };

    if (login.agentKey && offers(SSH_AUTH_METHOD_PUBLICKEY)) {
        // Through a stand-in that shows the library the host's key alone: the agent's other keys
        // neither log in in its place nor use up the server's tries. An agent that is gone or
        // refuses to sign counts as a refused key: the next attempt asks for the passphrase.
        OneKeyAgent only(qEnvironmentVariable("SSH_AUTH_SOCK"),
                         QByteArray::fromBase64(login.agentKey->section(u' ', 1, 1, QString::SectionSkipEmpty).toLatin1()));
        const int end = only.takeLibraryEnd();
        if (end >= 0 && ssh_set_agent_socket(session.get(), end) != SSH_OK)
            ::close(end);
        else if (end >= 0 && ssh_userauth_agent(session.get(), nullptr) == SSH_AUTH_SUCCESS)
            return;
        if (cancelled)
            throw classify(false);
        refused = true;
        offered = ssh_userauth_list(session.get(), nullptr);
    }
    if (key && offers(SSH_AUTH_METHOD_PUBLICKEY) && tried(ssh_userauth_publickey(session.get(), nullptr, key)))
        return;
    if (login.password) {
        QByteArray password = login.password->toUtf8();
        struct Wipe {
            QByteArray &bytes;
            ~Wipe() { wipeSecret(bytes); }
        } wipe{password};
        if (offers(SSH_AUTH_METHOD_PASSWORD)
            && tried(ssh_userauth_password(session.get(), nullptr, password.constData())))
            return;
        if (offers(SSH_AUTH_METHOD_INTERACTIVE)) {
            const int rc = keyboardInteractive(password);
            if (tried(rc))
                return;
            // A question the password must not answer stays open on the server: another method
            // now would wait on it, so the login ends here as refused.
            if (rc == kQuestionLeftOpen)
                throw classify(true);
        }
    }
    if (!login.password && refused && offered >= 0 && (offered & SSH_AUTH_METHOD_INTERACTIVE)) {
        const int rc = keyboardInteractive(QByteArray());
        if (tried(rc))
            return;
        if (rc == kQuestionLeftOpen)
            throw classify(true);
    }
    if (tried(ssh_userauth_none(session.get(), nullptr)))
        return;
    throw classify(true);
}

// Blocks until the person answered `round` (at most kMaxQuestions prompts, shown as sent); none when
// they dismissed it or the attempt was cancelled. The answers stay with the caller to wipe.
std::optional<QList<QByteArray>> LinkCore::askPerson(const SshQuestions &round)
{
    {
        const std::lock_guard lock(mutex);
        questionAnswers.reset();
    }
    post([round, weak = weak_from_this()](LinkUi &u) {
        if (const auto h = u.handlers.questions)
            h(round);
        else if (const std::shared_ptr<LinkCore> core = weak.lock())
            core->answer(std::nullopt); // nobody to ask
    });
    std::optional<QStringList> given;
    if (!waitFor([&] {
            if (!questionAnswers)
                return false;
            given = std::move(*questionAnswers);
            questionAnswers.reset();
            return true;
        }))
        return std::nullopt;
    if (!given || given->size() != qsizetype(round.questions.size()))
        return std::nullopt;
    QList<QByteArray> out;
    for (const QString &answer : *given)
        out.append(answer.toUtf8());
    return out;
}

// The stored password goes only to prompts that do not echo, in the first round that asks
// anything, so it never answers something else; any other round (a one-time code, a question that
// echoes) is the person's to answer. Without an answer the method ends with the question open.
int LinkCore::keyboardInteractive(const QByteArray &password)
{
    static_assert(kQuestionLeftOpen != SSH_AUTH_SUCCESS && kQuestionLeftOpen != SSH_AUTH_ERROR);
    int rc = ssh_userauth_kbdint(session.get(), nullptr, nullptr);
    bool asked = false;
    while (rc == SSH_AUTH_INFO) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session.get());
        if (prompts > kMaxQuestions)
            return kQuestionLeftOpen;
        if (prompts > 0) {
            SshQuestions round;
            bool echoes = false;
            for (int i = 0; i < prompts; ++i) {
                char echo = 1;
                const char *text = ssh_userauth_kbdint_getprompt(session.get(), unsigned(i), &echo);
                round.questions.push_back({serverText(text, kMaxQuestionText), echo != 0});
                echoes = echoes || echo;
            }
            if (!password.isEmpty() && !asked && !echoes) {
                for (int i = 0; i < prompts; ++i)
                    ssh_userauth_kbdint_setanswer(session.get(), unsigned(i), password.constData());
            } else {
                round.name = serverText(ssh_userauth_kbdint_getname(session.get()), kMaxQuestionText);
                round.instruction =
                    serverText(ssh_userauth_kbdint_getinstruction(session.get()), kMaxInstructionText);
                std::optional<QList<QByteArray>> answers = askPerson(round);
                if (!answers)
                    return cancelled ? SSH_AUTH_ERROR : kQuestionLeftOpen;
                for (int i = 0; i < prompts; ++i)
                    ssh_userauth_kbdint_setanswer(session.get(), unsigned(i), (*answers)[i].constData());
                for (QByteArray &answer : *answers)
                    wipeSecret(answer);
            }
            asked = true;
        }
        rc = ssh_userauth_kbdint(session.get(), nullptr, nullptr);
    }
    return rc;
}

SshError LinkCore::classify(bool authFailure) const
{
    if (cancelled)
        return SshError(SshFailure::cancelled);
    if (hostKeyRefused)
        return SshError(SshFailure::hostKey, QStringLiteral("refused"));
    if (!authFailure) {
        const char *text = session ? ssh_get_error(session.get()) : nullptr;
        return SshError(SshFailure::unreachable, QString::fromUtf8(text && *text ? text : "connection failed"));
    }
    return SshError(SshFailure::auth, QStringLiteral("denied"));
}

bool LinkCore::waitAttached()
{
    for (;;) {
        if (attached)
            return true;
        if (cancelled || stopping)
            return false;
        pollfd fd{wakeFd, POLLIN, 0};
        ::poll(&fd, 1, -1);
        drainWake();
    }
}

// Writes what the shell channel's window takes now, at most `kLinkWritePerTurn`: a blocking write
// past the window would wait for the server to read it all, reading and delivering nothing
// meanwhile (a large paste). False when the connection is lost.
bool LinkCore::writeOutgoing(std::deque<QByteArray> &outgoing, qsizetype &sent)
{
    qsizetype budget = kLinkWritePerTurn;
    while (!outgoing.empty() && budget > 0) {
        uint32_t window = ssh_channel_window_size(channel.get());
        if (window == 0) {
            // A window adjustment may wait unread in the socket while no output is read.
            pump(channel.get());
            window = ssh_channel_window_size(channel.get());
            if (window == 0)
                return true;
        }
        const QByteArray &front = outgoing.front();
        const qsizetype n = std::min({front.size() - sent, budget, qsizetype(window)});
        const int written = ssh_channel_write(channel.get(), front.constData() + sent, uint32_t(n));
        if (written == SSH_ERROR) {
            outgoing.clear();
            sent = 0;
            return ssh_is_connected(session.get());
        }
        if (written == 0)
            return true;
        sent += written;
        budget -= written;
        if (sent == front.size()) {
            outgoing.pop_front();
            sent = 0;
        }
    }
    return true;
}

// Lets libssh read what has arrived (exit status, close) without waiting: after the end of the
// output the read calls no longer do.
void LinkCore::pump(ssh_channel c)
{
    ssh_set_blocking(session.get(), 0);
    ssh_channel_get_exit_status(c);
    ssh_set_blocking(session.get(), 1);
}

void LinkCore::openExec(quint64 id, const QByteArray &command)
{
    LinkChannel c(ssh_channel_new(session.get()));
    if (!c || ssh_channel_open_session(c.get()) != SSH_OK
        || ssh_channel_request_exec(c.get(), command.constData()) != SSH_OK) {
        qCDebug(lcSshLink).noquote() << QStringLiteral("exec channel failed: ")
                                                       + QString::fromUtf8(ssh_get_error(session.get()));
        postExecEnded(id, std::nullopt);
        return;
    }
    Exec e;
    e.id = id;
    e.channel = std::move(c);
    execs.push_back(std::move(e));
}

void LinkCore::killExec(quint64 id)
{
    const auto it = std::find_if(execs.begin(), execs.end(), [id](const Exec &e) { return e.id == id; });
    if (it == execs.end())
        return; // ended already, or never opened
    if (it->killedAt)
        return;
    ssh_channel_request_send_signal(it->channel.get(), "KILL");
    it->killedAt = std::chrono::steady_clock::now();
    it->lastKill = *it->killedAt;
}

void LinkCore::settleKilled(bool &waiting)
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = execs.begin(); it != execs.end();) {
        if (!it->killedAt) {
            ++it;
            continue;
        }
        ssh_channel c = it->channel.get();
        pump(c);
        if (ssh_channel_is_closed(c)) {
            ++it; // its streams are read to their end, which ends the run
            continue;
        }
        if (now - *it->killedAt < kLinkKillGiveUp) {
            if (now - it->lastKill >= kLinkKillAgain) {
                ssh_channel_request_send_signal(c, "KILL");
                it->lastKill = now;
            }
            waiting = true;
            ++it;
            continue;
        }
        ssh_channel_close(c);
        postExecEnded(it->id, std::nullopt);
        it = execs.erase(it);
    }
}

// Reads one stream of a channel into `out` while the socket keeps delivering, up to the turn's
// bound: one chunk for the UI thread instead of one per packet, and no round of the loop per 4 KiB
// that libssh takes from the socket. Gives 1 when the bound stopped it, else the last read's result
// (0: nothing more now, or the stream's end; below 0: the stream's end or a failure).
int LinkCore::readAvailable(ssh_channel c, int stream, qint64 &turn, QByteArray &out)
{
    const auto done = [&out](int result) {
        // A small chunk does not hold on to the whole read buffer while it waits for the UI thread.
        if (out.size() < kLinkReadSize / 4)
            out.squeeze();
        return result;
    };
    int empty = 0;
    while (turn < kLinkReadPerTurn) {
        const qsizetype used = out.size();
        out.resize(used + kLinkReadSize);
        const int n = ssh_channel_read_nonblocking(c, out.data() + used, uint32_t(kLinkReadSize), stream);
        out.resize(used + std::max(n, 0));
        if (n > 0) {
            turn += n;
            empty = 0;
            continue;
        }
        if (n < 0 || ssh_channel_is_eof(c) || ssh_channel_is_closed(c) || ++empty > kLinkEmptyLooks)
            return done(n);
    }
    return done(1);
}

bool LinkCore::serveExecs(qint64 &turn, bool &waiting)
{
    for (auto it = execs.begin(); it != execs.end();) {
        ssh_channel c = it->channel.get();
        for (int stream = 0; stream < 2; ++stream) {
            if (it->streamEnded[stream] || turn >= kLinkReadPerTurn)
                continue;
            QByteArray out;
            const int n = readAvailable(c, stream, turn, out);
            if (!out.isEmpty())
                postExecOutput(it->id, stream, std::move(out));
            if (n > 0)
                continue;
            if (n < 0 && !ssh_is_connected(session.get()))
                return false;
            // End of file, or a channel that failed: this stream has nothing more to give.
            if (n != 0 || ssh_channel_is_eof(c) || ssh_channel_is_closed(c))
                it->streamEnded[stream] = true;
        }
        if (it->streamEnded[0] && it->streamEnded[1]) {
            pump(c);
            if (ssh_channel_is_closed(c)) {
                const int status = ssh_channel_get_exit_status(c);
                postExecEnded(it->id, status >= 0 ? std::optional<int>(status) : std::nullopt);
                it = execs.erase(it);
                continue;
            }
            waiting = true;
        }
        ++it;
    }
    return true;
}

// Whether a channel's buffer already holds output: reading one stream makes libssh process every
// packet it takes from the socket, so another stream's (or channel's) data can wait there while
// the socket itself has nothing to say.
bool LinkCore::inputHeld()
{
    const auto held = [](ssh_channel c) { return ssh_channel_poll(c, 0) > 0 || ssh_channel_poll(c, 1) > 0; };
    if (held(channel.get()))
        return true;
    return std::any_of(execs.begin(), execs.end(), [&](const Exec &e) { return !e.killedAt && held(e.channel.get()); });
}

void LinkCore::serve()
{
    const int socket = socketFd; // ours: libssh's copy may be closed, and its number reused, while this runs
    auto nextPing = std::chrono::steady_clock::now() + settings.keepAliveInterval;
    bool streamEnded[2] = {false, false};
    bool outputOpen = true;
    bool lost = false;
    bool closing = false;
    bool channelEnded = false;
    std::deque<QByteArray> outgoing; // shared with the UI thread's buffers, never copied
    qsizetype outgoingSent = 0;      // of the first
    bool wasFull = false;
    while (true) {
        drainWake();
        std::deque<LinkCommand> todo;
        {
            const std::lock_guard lock(mutex);
            todo.swap(commands);
        }
        // A run killed before its channel was asked for is never started.
        std::set<quint64> killedNow;
        for (const LinkCommand &c : todo) {
            if (c.kind == LinkCommand::Kind::execKill)
                killedNow.insert(c.id);
        }
        for (const LinkCommand &c : todo) {
            switch (c.kind) {
            case LinkCommand::Kind::write:
                if (!closing && !lost)
                    outgoing.push_back(c.bytes); // the buffer is shared, not copied
                break;
            case LinkCommand::Kind::resize:
                if (!closing && !lost)
                    ssh_channel_change_pty_size(channel.get(), c.first, c.second);
                break;
            case LinkCommand::Kind::close:
                closing = true;
                break;
            case LinkCommand::Kind::execOpen:
                if (closing || lost || killedNow.count(c.id))
                    postExecEnded(c.id, std::nullopt);
                else
                    openExec(c.id, c.bytes);
                break;
            case LinkCommand::Kind::execKill:
                killExec(c.id);
                break;
            case LinkCommand::Kind::writeFile: {
                const std::optional<QString> error =
                    closing || lost ? std::optional<QString>(QStringLiteral("connection closed")) : writeFileNow(c);
                const quint64 id = c.id;
                post([id, error](LinkUi &u) { u.fileDone(id, error); });
                break;
            }
            }
        }
        // Before a close, what was typed ahead of it still gets its one bounded pass.
        if (!lost && !outgoing.empty() && !writeOutgoing(outgoing, outgoingSent))
            lost = true;
        if (stopping || closing || lost)
            break;

        // Held, or the owner behind: nothing is read, the windows close and the server waits.
        const qint64 untaken = unread;
        const bool full = untaken >= kLinkUnreadLimit;
        const bool reading = !full && !outputHeld;
        if (full && !wasFull && settings.readingFull)
            settings.readingFull(untaken);
        wasFull = full;
        qint64 turn = 0;
        if (reading) {
            for (int stream = 0; stream < 2 && !lost; ++stream) {
                if (streamEnded[stream] || turn >= kLinkReadPerTurn)
                    continue;
                QByteArray out;
                const int n = readAvailable(channel.get(), stream, turn, out);
                if (!out.isEmpty())
                    postOutput(std::move(out));
                if (n == SSH_EOF || (n == 0 && ssh_channel_is_eof(channel.get())))
                    streamEnded[stream] = true;
                else if (n < 0)
                    lost = true;
            }
        }
        bool execWaiting = false;
        if (reading && !lost && !serveExecs(turn, execWaiting))
            lost = true;
        if (!lost)
            settleKilled(execWaiting);
        if (lost)
            break;
        if (outputOpen && streamEnded[0] && streamEnded[1]) {
            outputOpen = false;
            post([](LinkUi &u) {
                const auto h = u.handlers.outputEnded;
                if (h)
                    h();
            });
        }
        if (!outputOpen)
            pump(channel.get());
        if (!ssh_is_connected(session.get()) || hostKeyChanged()) {
            lost = true;
            break;
        }
        if (ssh_channel_is_closed(channel.get())) {
            channelEnded = true;
            break;
        }

        auto now = std::chrono::steady_clock::now();
        if (now >= nextPing) {
            // Queued by libssh until something flushes it: this loop polls only for input.
            if (ssh_send_ignore(session.get(), "") != SSH_OK || ssh_blocking_flush(session.get(), 5000) == SSH_ERROR) {
                lost = true;
                break;
            }
            nextPing = now + settings.keepAliveInterval;
        }
        const auto untilPing = std::chrono::duration_cast<std::chrono::milliseconds>(nextPing - now).count();
        int timeout = reading && turn >= kLinkReadPerTurn ? 0 : int(std::max<qint64>(untilPing, 0));
        // After the end of the output the close may already sit in libssh's buffer, where no poll
        // of the socket sees it: look again soon.
        if (!outputOpen || execWaiting)
            timeout = std::min(timeout, int(kLinkAfterEndPoll.count()));
        // A key exchange makes libssh queue its answers: they go out now (or when the socket
        // takes them). The flush also reads, and packets it took from the socket are seen by no
        // poll of it, so the loop reads again at once, or the server and this loop wait on each
        // other until the next keep-alive. (libssh's SSH_READ_PENDING only says that it wants
        // input, which it always does: waiting on it spins.)
        const bool flushed = ssh_get_poll_flags(session.get()) & SSH_WRITE_PENDING;
        if (flushed)
            ssh_blocking_flush(session.get(), 0);
        const bool stillQueued = ssh_get_poll_flags(session.get()) & SSH_WRITE_PENDING;
        // While output flows, the next turn comes at once; only a turn that found nothing sleeps.
        if (reading && ((flushed && !stillQueued) || turn > 0 || inputHeld()))
            timeout = 0;
        // Input waits: the next piece goes at once while the window is open, else when the server's
        // adjustment arrives on the socket.
        const bool writing = !outgoing.empty();
        if (writing && ssh_channel_window_size(channel.get()) > 0)
            timeout = 0;
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {socket, short(POLLIN | (stillQueued ? POLLOUT : 0)), 0}};
        // While the UI thread catches up or output is held, only a command, the next keep-alive, a
        // queued write or the window for waiting input wakes the loop.
        ::poll(fds, reading || stillQueued || writing ? 2 : 1, timeout);
    }

    // The channel's own end gives the status the server sent (or none); a lost connection or a
    // close from this side gives none.
    const int status = channelEnded ? ssh_channel_get_exit_status(channel.get()) : -1;
    const int code = status >= 0 ? status : -1;
    if (!lost && !channelEnded)
        ssh_channel_close(channel.get());
    if (outputOpen)
        post([](LinkUi &u) {
            const auto h = u.handlers.outputEnded;
            if (h)
                h();
        });
    // The connection's end ends every run on it; a close from this side also stops their
    // commands, which the server would otherwise leave running unseen.
    for (const Exec &e : execs) {
        if (!lost)
            ssh_channel_request_send_signal(e.channel.get(), "KILL");
        postExecEnded(e.id, std::nullopt);
    }
    closeConnection();
    post([code](LinkUi &u) {
        u.ended = true;
        const auto h = u.handlers.exited;
        if (h)
            h(code);
    });
}

// Into a temporary file beside the target, created exclusively, given its mode, written whole and
// renamed to the target's name. SFTP 3 renames only onto a free name and libssh 0.10 cannot ask for
// OpenSSH's POSIX rename, so an existing target is moved aside, the new file renamed in, and only
// then the old one removed: the old file is never removed before the new one holds the name. A
// refused rename puts the old one back; a connection lost between the two renames leaves it under
// the aside name ("<target>.velmar-<time>.old").
std::optional<QString> LinkCore::writeFileNow(const LinkCommand &command)
{
    ssh_session s = session.get();
    const auto failure = [s](const char *step) -> QString {
        return QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromUtf8(ssh_get_error(s));
    };
    const LinkSftp sftp(sftp_new(s));
    if (!sftp || sftp_init(sftp.get()) != SSH_OK)
        return failure("sftp");
    const QByteArray target = command.path.toUtf8();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const QByteArray temp = target + ".velmar-" + QByteArray::number(qint64(micros));
    const mode_t mode = mode_t(command.first);

    // Not ours when it already existed: nothing to remove.
    sftp_file file = sftp_open(sftp.get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (!file)
        return failure("create");
    const auto abandon = [&](const char *step) {
        const QString error = failure(step);
        sftp_unlink(sftp.get(), temp.constData());
        return error;
    };
    bool written = sftp_chmod(sftp.get(), temp.constData(), mode) == SSH_OK;
    for (qsizetype at = 0; written && at < command.bytes.size(); at += kLinkSftpChunk) {
        const qsizetype n = std::min(kLinkSftpChunk, command.bytes.size() - at);
        written = sftp_write(file, command.bytes.constData() + at, size_t(n)) == ssize_t(n);
    }
    if (!written) {
        const QString error = failure("write");
        sftp_close(file);
        sftp_unlink(sftp.get(), temp.constData());
        return error;
    }
    if (sftp_close(file) != SSH_OK)
        return abandon("close");
    if (sftp_rename(sftp.get(), temp.constData(), target.constData()) == SSH_OK)
        return std::nullopt;
    sftp_attributes existing = sftp_lstat(sftp.get(), target.constData());
    if (!existing)
        return abandon("rename");
    const bool folder = existing->type == SSH_FILEXFER_TYPE_DIRECTORY;
    sftp_attributes_free(existing);
    const QByteArray aside = temp + ".old";
    if (folder || sftp_rename(sftp.get(), target.constData(), aside.constData()) != SSH_OK)
        return abandon("rename");
    if (settings.fileStep)
        settings.fileStep("aside");
    if (sftp_rename(sftp.get(), temp.constData(), target.constData()) != SSH_OK) {
        const QString error = failure("rename");
        sftp_rename(sftp.get(), aside.constData(), target.constData());
        sftp_unlink(sftp.get(), temp.constData());
        return error;
    }
    if (settings.fileStep)
        settings.fileStep("replaced");
    // The write is done; a failure here leaves only a stray copy of the old content.
    sftp_unlink(sftp.get(), aside.constData());
    return std::nullopt;
}

void LinkCore::closeConnection()
{
    execs.clear();
    channel.reset();
    acceptedHostKey.reset();
    if (session) {
        // Still libssh's unless it closed it itself (its socket then has no descriptor).
        const bool libsshHolds = libsshFd >= 0 && ssh_get_fd(session.get()) == libsshFd;
        ssh_disconnect(session.get());
        session.reset();
        if (libsshHolds)
            ::close(libsshFd);
    }
    libsshFd = -1;
    // Closed under the lock, so that a cancel never shuts down a number that has been reused
    // meanwhile.
    const std::lock_guard lock(mutex);
    if (socketFd >= 0)
        ::close(socketFd);
    socketFd = -1;
}

void LinkCore::finishRun()
{
    std::deque<LinkCommand> left;
    {
        const std::lock_guard lock(mutex);
        left.swap(commands);
    }
    for (const LinkCommand &c : left) {
        const quint64 id = c.id;
        if (c.kind == LinkCommand::Kind::execOpen)
            postExecEnded(id, std::nullopt);
        if (c.kind != LinkCommand::Kind::writeFile)
            continue;
        post([id](LinkUi &u) { u.fileDone(id, QStringLiteral("connection closed")); });
    }
    post([](LinkUi &u) { u.ended = true; });
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    doneChanged.notify_all();
}

SshLink::SshLink(SshLinkSettings settings, SshLogin login, int columns, int rows)
    : m_core(std::make_shared<LinkCore>(settings, std::move(login), columns, rows))
    , m_ui(std::make_shared<LinkUi>())
{
    m_core->ui = m_ui;
}

SshLink::~SshLink()
{
    if (m_thread.joinable()) {
        m_core->stopping = true;
        if (!m_core->established)
            m_core->cancelled = true;
        m_core->wake();
        std::unique_lock lock(m_core->mutex);
        if (!m_core->established
            || !m_core->doneChanged.wait_for(lock, kLinkStopGrace, [this] { return m_core->done.load(); })) {
            if (m_core->socketFd >= 0)
                ::shutdown(m_core->socketFd, SHUT_RDWR);
        }
        lock.unlock();
        m_thread.join();
    }
    m_ui->ended = true;
}

void SshLink::setHandlers(SshLinkHandlers handlers)
{
    m_ui->handlers = std::move(handlers);
}

void SshLink::start()
{
    if (m_thread.joinable())
        return;
    std::shared_ptr<LinkCore> core = m_core;
    m_thread = std::thread([core] { core->run(); });
}

void SshLink::cancel()
{
    m_core->cancel();
}

void SshLink::answerHostKey(bool accepted)
{
    {
        const std::lock_guard lock(m_core->mutex);
        m_core->hostKeyAnswer = accepted;
    }
    m_core->wake();
}

void SshLink::answerQuestions(std::optional<QStringList> answers)
{
    m_core->answer(std::move(answers));
}

void SshLink::attach()
{
    m_core->attached = true;
    m_core->wake();
}

void SshLink::write(QByteArray bytes)
{
    if (bytes.isEmpty() || m_ui->ended)
        return;
    m_core->push(LinkCommand{LinkCommand::Kind::write, std::move(bytes)});
}

void SshLink::resize(int columns, int rows)
{
    if (m_ui->ended)
        return;
    m_core->push(LinkCommand{LinkCommand::Kind::resize, {}, columns, rows});
}

void SshLink::holdOutput(bool held)
{
    m_core->outputHeld = held;
    m_core->wake();
}

void SshLink::outputKept(qint64 size)
{
    m_core->unread += size;
}

void SshLink::outputPassedOn(qint64 size)
{
    m_core->delivered(size);
}

void SshLink::close()
{
    if (m_ui->ended)
        return;
    m_core->push(LinkCommand{LinkCommand::Kind::close});
}

QCoro::Task<> SshLink::writeFile(QString path, QByteArray bytes, int mode)
{
    if (m_ui->ended)
        throw RemoteFileError("connection closed");
    const quint64 id = m_ui->nextFile++;
    auto done = std::make_shared<Completer<void>>();
    m_ui->files[id] = done;
    m_core->push(LinkCommand{LinkCommand::Kind::writeFile, std::move(bytes), mode, 0, std::move(path), id});
    QCoro::Task<> waiting = done->wait();
    co_await waiting;
}

quint64 SshLink::exec(QByteArray command, SshExecHandlers handlers)
{
    const quint64 id = m_ui->nextExec++;
    m_ui->execs[id] = std::move(handlers);
    if (m_ui->ended) {
        std::weak_ptr<LinkUi> weak = m_ui;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, id] {
                if (const std::shared_ptr<LinkUi> u = weak.lock())
                    u->execEnded(id, std::nullopt);
            },
            Qt::QueuedConnection);
        return id;
    }
    m_core->push(LinkCommand{LinkCommand::Kind::execOpen, std::move(command), 0, 0, {}, id});
    return id;
}

void SshLink::killExec(quint64 id)
{
    if (m_ui->ended || !m_ui->execs.count(id))
        return;
    m_core->push(LinkCommand{LinkCommand::Kind::execKill, {}, 0, 0, {}, id});
}

} // namespace vt
