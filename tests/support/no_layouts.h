#pragma once
// A tab layout store that keeps nothing: a workspace under test starts with no tabs and saves none.

#include "domain/ports/tab_layout_store.h"

namespace vt::test {

class NoLayouts final : public TabLayoutStore
{
public:
    QCoro::Task<std::vector<SavedTab>> load() override { co_return {}; }
    QCoro::Task<> save(std::vector<SavedTab>) override { co_return; }
};

} // namespace vt::test
