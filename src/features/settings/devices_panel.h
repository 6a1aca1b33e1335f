#pragma once

#include "domain/ports/term_devices_api.h"
#include "features/shell/shell_context.h"

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace vt {

class TermNote;

// A moment as the devices table shows it: "HH:mm" when it falls on the same local day as `now`,
// else "yyyy-MM-dd".
QString deviceTimeText(Instant at, const QDateTime &now);
// A platform code as shown: "macos" → "macOS", "windows" → "Windows", "linux" → "Linux", anything
// else unchanged.
QString devicePlatformText(const QString &code);

// The account's devices: the list from the account service with this device marked, and the
// revocation of any other device after a confirmation (every "해제" waits while one runs). Loads
// when built; without a devices port it shows the head line only. UI thread.
class DevicesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DevicesPanel(const ShellContext &context, QWidget *parent = nullptr);

    void load();
    void revoke(const TermDeviceRow &row);

    const std::optional<std::vector<TermDeviceRow>> &devices() const { return m_devices; }
    bool hasFailed() const { return m_failed; }
    const std::optional<QString> &revoking() const { return m_revoking; }
    const std::optional<QString> &error() const { return m_error; }

private:
    void rebuild();

    const ShellContext &m_context;
    std::optional<std::vector<TermDeviceRow>> m_devices;
    bool m_failed = false;
    std::optional<QString> m_revoking;
    std::optional<QString> m_error;
    TermNote *m_errorNote;
    QWidget *m_errorSlot;
    QVBoxLayout *m_body;
};

} // namespace vt
