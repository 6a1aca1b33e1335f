#pragma once

#include "domain/models/saved_tab.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace vt {

// Where the open tabs' layout waits between runs.
class TabLayoutStore
{
public:
    virtual ~TabLayoutStore() = default;

    // The saved tabs in tab order; unreadable ones are left out.
    virtual QCoro::Task<std::vector<SavedTab>> load() = 0;
    // Replaces what is stored by `tabs`, all or nothing.
    virtual QCoro::Task<> save(std::vector<SavedTab> tabs) = 0;
};

} // namespace vt
