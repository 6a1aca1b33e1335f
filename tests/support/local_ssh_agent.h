#pragma once
// A real OpenSSH agent for tests (`ssh-agent -D -a <socket>`) in a temporary folder, given keys
// with `ssh-add`; stopped when destroyed. Test thread only.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

#include <csignal>
#include <sys/prctl.h>

namespace vt::test {

class LocalSshAgent
{
public:
    LocalSshAgent()
    {
        // Gone with the test even when it crashes.
        m_agent.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_agent.start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), socketPath()});
        // Serving once its socket exists: it makes it before it serves. Its state is known only
        // once the start has been waited for (no event loop runs here).
        if (!m_agent.waitForStarted(20000))
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!QFileInfo::exists(socketPath()) && m_agent.state() == QProcess::Running
               && std::chrono::steady_clock::now() < deadline)
            m_agent.waitForFinished(20); // returns at the end of the wait while it runs

    }
    ~LocalSshAgent() { stop(); }
    LocalSshAgent(const LocalSshAgent &) = delete;
    LocalSshAgent &operator=(const LocalSshAgent &) = delete;

    bool running() const { return m_agent.state() == QProcess::Running && QFileInfo::exists(socketPath()); }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("agent.sock")); }

    // Adds the unencrypted private key text; true when ssh-add took it.
    bool add(const QString &privateKey) const
    {
        const QString file = m_dir.filePath(QStringLiteral("key-%1").arg(++m_added));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(privateKey.toUtf8());
        out.close();
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QProcess add;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SSH_AUTH_SOCK"), socketPath());
        add.setProcessEnvironment(env);
        add.start(QStringLiteral("ssh-add"), {QStringLiteral("-q"), file});
        return add.waitForFinished(20000) && add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0;
    }

    void stop()
    {
        if (m_agent.state() == QProcess::NotRunning)
            return;
        m_agent.kill();
        m_agent.waitForFinished(10000);
        QFile::remove(socketPath());
    }

private:
    QTemporaryDir m_dir;
    QProcess m_agent;
    mutable int m_added = 0;
};

} // namespace vt::test
