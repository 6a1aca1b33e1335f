#pragma once

#include "domain/ports/tab_layout_store.h"

namespace vt {

class LocalDatabase;

// The open tabs over "open_tabs": one row per tab, its position and its layout text.
class SqlTabLayoutStore final : public TabLayoutStore
{
public:
    explicit SqlTabLayoutStore(LocalDatabase &db)
        : m_db(db)
    {
    }

    // Rows by position; a row whose text does not read as a layout is skipped (and logged), any
    // other failure fails the load.
    QCoro::Task<std::vector<SavedTab>> load() override;
    // One transaction: every row deleted, then one row per tab from position 0.
    QCoro::Task<> save(std::vector<SavedTab> tabs) override;

private:
    LocalDatabase &m_db;
};

} // namespace vt
