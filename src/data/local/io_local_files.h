#pragma once

#include "domain/ports/local_files.h"

namespace vt {

// `LocalFiles` over stat(2) and realpath(3). Stateless; built once by start-up for the agents' tools.
class IoLocalFiles final : public LocalFiles
{
public:
    std::optional<RealFile> realFile(const QString &path) const override;
    std::optional<QString> realDir(const QString &path) const override;
    QString home() const override;
};

} // namespace vt
