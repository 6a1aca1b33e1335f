#pragma once
// In-memory secure storage for the logic above the Secret Service adapter.

#include "domain/async/completer.h"
#include "domain/ports/secure_storage.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vt::test {

// Behaves like the real facility as its callers see it: each call takes effect when it is made
// (so calls act in call order) and its result arrives later, from the event loop. A test can hold
// results back behind a gate to make calls overlap, make chosen calls fail, and read the log of
// calls ("read velmar-term.session", "write ...", "remove ...").
class MemorySecureStorage final : public SecureStorage
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    std::map<QString, QString> items;
    QStringList log;
    // Calls named "op key" (e.g. "read velmar-term.session") fail with a facility error.
    std::set<QString> failing;

    // While closed, results wait until the gate opens.
    void closeGate() { m_gate = std::make_shared<Completer<void>>(); }
    void openGate();

private:
    QCoro::Task<> deliver();
    void check(const QString &call);

    std::shared_ptr<Completer<void>> m_gate;
};

} // namespace vt::test
