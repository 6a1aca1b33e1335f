#pragma once

#include "domain/models/ai_client.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

namespace vt {

// Where the person's allowed AI clients are kept across restarts. UI thread; each operation is
// one awaited unit of work and throws on a storage failure.
class PairedAiStore
{
public:
    virtual ~PairedAiStore() = default;

    // Every stored pairing, in the order the storage gives them.
    virtual QCoro::Task<std::vector<PairedAi>> all() = 0;
    // Inserts the pairing, or rewrites the one with its id.
    virtual QCoro::Task<> put(PairedAi ai) = 0;
    // Deletes the pairing with that id; nothing when there is none.
    virtual QCoro::Task<> remove(QString id) = 0;
    virtual QCoro::Task<> clear() = 0;
};

} // namespace vt
