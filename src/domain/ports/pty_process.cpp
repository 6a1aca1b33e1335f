/*
 * Makes program names fit to show, and keeps the exit code and output-flow flags for process
 * adapters.
 */
#include "domain/ports/pty_process.h"

#include <utility>

namespace vt {

ForegroundProgram ForegroundProgram::named(const QString &raw)
{
    // Without a newline `indexOf` gives -1, and `left(-1)` returns the whole text.
    QString name = raw.left(raw.indexOf(u'\n')).trimmed();
    if (name.size() > maxName) {
        // Never half a surrogate pair at the cut.
        name.truncate(name.at(maxName - 1).isHighSurrogate() ? maxName - 1 : maxName);
        name += u'…';
    }
    // `isPrint` judges one UTF-16 unit, so surrogates pass unchanged to keep characters such as
    // emoji whole.
    for (QChar &c : name) {
        if (!c.isPrint() && !c.isSurrogate())
            c = u'?';
    }
    if (name.isEmpty())
        return {};
    return ForegroundProgram{name};
}

void PtyProcess::finish(int code)
{
    if (m_exitCode)
        return;
    m_exitCode = code;
    Q_EMIT exited(code);
}

void PtyProcess::holdOutput(bool held)
{
    // The new flag is stored before `outputFlowChanged` runs, so an override reading
    // `outputStopped` sees the new state; repeating a value notifies nobody.
    if (std::exchange(m_outputHeld, held) != held)
        outputFlowChanged();
}

void PtyProcess::pauseOutput(bool paused)
{
    if (std::exchange(m_outputPaused, paused) != paused)
        outputFlowChanged();
}

} // namespace vt
