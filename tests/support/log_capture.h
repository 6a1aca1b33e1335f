#pragma once
// Every message Qt writes while a capture lives, whatever its category and level.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vt::test {

class LogCapture
{
public:
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    // The lines that begin with `prefix`.
    QStringList startingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : m_lines) {
            if (line.startsWith(prefix))
                out << line;
        }
        return out;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_lines)
            s_lines->append(message);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace vt::test
