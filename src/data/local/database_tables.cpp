/*
 * Gives the row and insert-record structs their text form by passing each one to a shared template
 * together with its table struct. Rows go through rowText and insert records through recordText.
 * The bodies stand here because the header declares each table struct after its row and record, so
 * the table is not yet known where toString is declared.
 */
#include "data/local/database_tables.h"

namespace vt {

// The table is named explicitly because the row type itself holds no reference to it. A new row
// needs its own table here, not that of a neighbour.
QString OpenTabRow::toString() const
{
    return sqltable::rowText<OpenTabs>(*this);
}
QString OpenTabsCompanion::toString() const
{
    return sqltable::recordText<OpenTabs>(*this);
}
QString CachedItemRow::toString() const
{
    return sqltable::rowText<ItemsCache>(*this);
}
QString ItemsCacheCompanion::toString() const
{
    return sqltable::recordText<ItemsCache>(*this);
}
QString PendingItemRow::toString() const
{
    return sqltable::rowText<PendingItems>(*this);
}
QString PendingItemsCompanion::toString() const
{
    return sqltable::recordText<PendingItems>(*this);
}
QString SyncStateRow::toString() const
{
    return sqltable::rowText<SyncStates>(*this);
}
QString SyncStatesCompanion::toString() const
{
    return sqltable::recordText<SyncStates>(*this);
}
QString AiClientRow::toString() const
{
    return sqltable::rowText<AiClients>(*this);
}
QString AiClientsCompanion::toString() const
{
    return sqltable::recordText<AiClients>(*this);
}
QString PendingLog::toString() const
{
    return sqltable::rowText<PendingLogs>(*this);
}
QString PendingLogsCompanion::toString() const
{
    return sqltable::recordText<PendingLogs>(*this);
}
// This table has no matching insert-record function, as its Record is NoRecord.
QString LogsCacheData::toString() const
{
    return sqltable::rowText<LogsCache>(*this);
}
QString PendingOutputChunk::toString() const
{
    return sqltable::rowText<PendingOutputChunks>(*this);
}
QString PendingOutputChunksCompanion::toString() const
{
    return sqltable::recordText<PendingOutputChunks>(*this);
}
QString PendingOutputSessionRow::toString() const
{
    return sqltable::rowText<PendingOutputSessions>(*this);
}
QString PendingOutputSessionsCompanion::toString() const
{
    return sqltable::recordText<PendingOutputSessions>(*this);
}
QString TunnelRow::toString() const
{
    return sqltable::rowText<TunnelRecords>(*this);
}
QString TunnelRecordsCompanion::toString() const
{
    return sqltable::recordText<TunnelRecords>(*this);
}
QString PreviewRow::toString() const
{
    return sqltable::rowText<Previews>(*this);
}
QString PreviewsCompanion::toString() const
{
    return sqltable::recordText<Previews>(*this);
}
QString SshOpeningRow::toString() const
{
    return sqltable::rowText<SshOpeningRecords>(*this);
}
QString SshOpeningRecordsCompanion::toString() const
{
    return sqltable::recordText<SshOpeningRecords>(*this);
}

} // namespace vt
