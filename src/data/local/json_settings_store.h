#pragma once

#include "domain/ports/settings_store.h"

#include <QString>

namespace vt {

// The local settings in one compact JSON file, replaced whole through "<file>.tmp" and a rename.
// A file that is not JSON or holds a value of the wrong type is treated as missing (and left in
// place until the next save overwrites it). Owned by the composition root; UI thread, file I/O on
// the thread pool.
class JsonSettingsStore : public SettingsStore
{
public:
    explicit JsonSettingsStore(QString file);

    const QString &file() const { return m_file; }

    // A read failure of an existing file (e.g. permissions) is thrown as FileWriteError.
    QCoro::Task<std::optional<SavedSettings>> load() override;
    QCoro::Task<> save(SavedSettings settings) override;

    // The file's document and its reading, exposed for tests and tools.
    static Json toDocument(const SavedSettings &settings);
    static std::optional<SavedSettings> fromDocument(const QByteArray &bytes);

private:
    QString m_file;
};

} // namespace vt
