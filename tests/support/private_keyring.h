#pragma once
// A real Secret Service for tests: gnome-keyring on a private D-Bus session bus.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QProcess;
class QTemporaryDir;

namespace vt::test {

// A private D-Bus session bus run by this test process. It offers no activatable services, so
// only what a test starts on it answers. The bus daemon dies with the test process.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Starts the bus; throws std::runtime_error with the daemon's own words when it cannot.
    void start();
    const QString &address() const { return m_address; }
    // Points this process (and the programs it starts from now on) at the bus.
    void exportAddress() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
};

// gnome-keyring serving org.freedesktop.secrets on a private bus, with a "login" keyring that is
// unlocked with a test password and is the default collection. Started once per test process and
// kept until the process ends: glib keeps one session-bus connection per process, so the bus must
// not change under it. The keyring's files live in the process's private XDG_DATA_HOME.
class PrivateKeyring
{
public:
    // The process's keyring, started on first use with this process's environment pointed at its
    // bus. Throws std::runtime_error saying what failed when gnome-keyring cannot start; later
    // calls throw the same error.
    static PrivateKeyring &shared();
    // Whether `shared` has started it in this process.
    static bool isShared();

    // The object path of the collection behind the "default" alias.
    const QString &defaultCollection() const { return m_defaultCollection; }

    // What a person's tools see, through secret-tool and dbus-send.
    // `secret-tool lookup service <service> account <key>`: the text, or none when nothing matches.
    std::optional<QString> lookup(const QString &key, const QString &service = QStringLiteral("velmar-term")) const;
    // `secret-tool store` of `value` under service and key (no schema of ours).
    void store(const QString &key, const QString &value, const QString &service = QStringLiteral("velmar-term")) const;
    // Items of the default collection whose attributes are exactly service and key.
    int countInDefaultCollection(const QString &key, const QString &service = QStringLiteral("velmar-term")) const;
    // Deletes every item of `service`.
    void clear(const QString &service = QStringLiteral("velmar-term")) const;

private:
    PrivateKeyring() = default;
    void start();

    PrivateBus m_bus;
    QString m_defaultCollection;
};

// Runs a program to its end; throws std::runtime_error with its output when it cannot run, ends
// with another code than `expectedCode` (unless that is -1) or takes longer than 30 s.
struct ProgramResult {
    int exitCode = 0;
    QByteArray out;
    QByteArray err;
};
ProgramResult runProgram(const QString &program, const QStringList &args, const QByteArray &input = {},
                         int expectedCode = 0);

} // namespace vt::test
