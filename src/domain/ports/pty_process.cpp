#include "domain/ports/pty_process.h"

namespace vt {

void PtyProcess::finish(int code)
{
    if (m_exitCode)
        return;
    m_exitCode = code;
    Q_EMIT exited(code);
}

} // namespace vt
