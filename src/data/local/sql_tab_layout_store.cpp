/*
 * Keeps the open tabs as an ordered list of encoded texts. Saving replaces the whole list, and
 * loading decodes it again in position order.
 */
#include "data/local/sql_tab_layout_store.h"

#include "data/local/local_database.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcTabLayout, "vt.data.tablayout")

QCoro::Task<std::vector<SavedTab>> SqlTabLayoutStore::load()
{
    auto selecting = m_db.openTabs.select({}, {OpenTabs::position.asc()});
    const std::vector<OpenTabRow> rows = co_await selecting;
    std::vector<SavedTab> tabs;
    tabs.reserve(rows.size());
    for (const OpenTabRow &row : rows) {
        // The try sits inside the loop so that one bad row costs one tab: if row 1 of 0, 1 and 2
        // is unreadable, tabs 0 and 2 are returned, and saving those two numbers them 0 and 1.
        try {
            tabs.push_back(SavedTab::decode(row.layout));
        } catch (const JsonReadError &e) {
            qCWarning(lcTabLayout) << "skipping the unreadable tab at" << row.position << ":" << e.message();
        }
    }
    co_return tabs;
}

QCoro::Task<> SqlTabLayoutStore::save(std::vector<SavedTab> tabs)
{
    std::vector<OpenTabsCompanion> records;
    records.reserve(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        OpenTabsCompanion record;
        record.position = static_cast<std::int64_t>(i);
        record.layout = tabs[i].encode();
        records.push_back(std::move(record));
    }
    // The closure owns the encoded records, so the work does not refer to this coroutine's locals.
    std::function<void(SqlSession &)> work = [records = std::move(records)](SqlSession &s) {
        // Without the delete, saving two tabs over five would leave the old positions 2 to 4
        // behind.
        s.deleteWhere<OpenTabs>();
        s.insertAll<OpenTabs>(records);
    };
    auto running = m_db.transaction(std::move(work));
    co_await running;
}

} // namespace vt
