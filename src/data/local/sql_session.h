#pragma once

#include "data/local/sql_table.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vt {

class SqlConnection;

// The statements a store runs, on the database's own thread, inside the unit of work that
// `LocalDatabase::transaction` (or a table handle) opened. Every value is a bound parameter; table
// and column names come from the table classes. Valid only during that unit; never kept.
class SqlSession
{
public:
    explicit SqlSession(SqlConnection &connection)
        : m_connection(connection)
    {
    }

    // Parameterised statements for what the typed helpers do not cover (aggregates, joins).
    std::vector<std::vector<SqlValue>> query(const QString &sql, const std::vector<SqlValue> &params = {});
    // Returns the number of rows changed.
    std::int64_t execute(const QString &sql, const std::vector<SqlValue> &params = {});
    std::int64_t lastInsertRowId() const;

    template<typename Table>
    std::vector<typename Table::Row> select(const SqlFilter &where = {}, const std::vector<SqlOrder> &orderBy = {},
                                            std::optional<std::int64_t> limit = std::nullopt)
    {
        std::vector<SqlValue> params;
        const QString sql = selectSql<Table>(where, orderBy, limit, params);
        std::vector<typename Table::Row> rows;
        for (const auto &values : query(sql, params))
            rows.push_back(sqltable::readRow<Table>(values));
        return rows;
    }

    // None when no row matches; more than one matching row is an error.
    template<typename Table>
    std::optional<typename Table::Row> selectOne(const SqlFilter &where = {}, const std::vector<SqlOrder> &orderBy = {})
    {
        auto rows = select<Table>(where, orderBy, 2);
        if (rows.size() > 1)
            throw DatabaseError(
                QStringLiteral("expected at most one row of \"%1\"").arg(QLatin1String(Table::tableName)));
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    }

    template<typename Table>
    std::int64_t count(const SqlFilter &where = {})
    {
        QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + quoteName(Table::tableName);
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.sql;
        const auto rows = query(sql, where.params);
        return SqlCodec<std::int64_t>::fromSql(rows.at(0).at(0), "COUNT(*)");
    }

    // Plain insert: a duplicate key is SQLite's error. Returns the new row id.
    template<typename Table>
    requires sqltable::hasRecord<Table> std::int64_t insert(const typename Table::Record &record)
    {
        sqltable::validateInsert<Table>(record);
        return insertValidated<Table>(record);
    }

    // Insert, or on a key conflict update every present column.
    template<typename Table>
    requires sqltable::hasRecord<Table>
    void upsert(const typename Table::Record &record)
    {
        sqltable::validateInsert<Table>(record);
        upsertValidated<Table>(record);
    }

    // The same for a record its caller has validated already.
    template<typename Table>
    requires sqltable::hasRecord<Table> std::int64_t insertValidated(const typename Table::Record &record)
    {
        auto [columns, values] = sqltable::presentColumns<Table>(record);
        executeInsert(Table::tableName, columns, {}, std::move(values));
        return lastInsertRowId();
    }

    template<typename Table>
    requires sqltable::hasRecord<Table>
    void upsertValidated(const typename Table::Record &record)
    {
        auto [columns, values] = sqltable::presentColumns<Table>(record);
        executeInsert(Table::tableName, columns, primaryKey<Table>(), std::move(values));
    }

    template<typename Table>
    requires sqltable::hasRecord<Table>
    void insertAll(const std::vector<typename Table::Record> &records)
    {
        for (const auto &r : records)
            sqltable::validateInsert<Table>(r);
        for (const auto &r : records)
            insert<Table>(r);
    }

    template<typename Table>
    requires sqltable::hasRecord<Table>
    void upsertAll(const std::vector<typename Table::Record> &records)
    {
        for (const auto &r : records)
            sqltable::validateInsert<Table>(r);
        for (const auto &r : records)
            upsert<Table>(r);
    }

    // Writes the record's present columns into every row the filter matches. Returns the count.
    template<typename Table>
    requires sqltable::hasRecord<Table> std::int64_t update(const typename Table::Record &record,
                                                            const SqlFilter &where)
    {
        auto [columns, values] = sqltable::presentColumns<Table>(record);
        if (columns.empty())
            return 0;
        QStringList sets;
        for (const char *c : columns)
            sets.append(quoteName(c) + QStringLiteral(" = ?"));
        QString sql = QStringLiteral("UPDATE ") + quoteName(Table::tableName)
                                     + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
        if (!where.isEmpty()) {
            sql += QStringLiteral(" WHERE ") + where.sql;
            values.insert(values.end(), where.params.begin(), where.params.end());
        }
        return execute(sql, values);
    }

    // Deletes the rows the filter matches (every row for an empty filter). Returns the count.
    template<typename Table>
    std::int64_t deleteWhere(const SqlFilter &where = {})
    {
        QString sql = QStringLiteral("DELETE FROM ") + quoteName(Table::tableName);
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.sql;
        return execute(sql, where.params);
    }

private:
    template<typename Table>
    static QString selectSql(const SqlFilter &where, const std::vector<SqlOrder> &orderBy,
                             std::optional<std::int64_t> limit, std::vector<SqlValue> &params)
    {
        QString sql = QStringLiteral("SELECT ")
                                     + sqltable::columnNames<Table>().join(
                                         QStringLiteral(", ")) + QStringLiteral(" FROM ") + quoteName(Table::tableName);
        if (!where.isEmpty()) {
            sql += QStringLiteral(" WHERE ") + where.sql;
            params = where.params;
        }
        sql += orderSql(orderBy);
        if (limit) {
            sql += QStringLiteral(" LIMIT ?");
            params.push_back(*limit);
        }
        return sql;
    }

    template<typename Table>
    static const std::vector<const char *> &primaryKey()
    {
        static const std::vector<const char *> key{Table::primaryKey.begin(), Table::primaryKey.end()};
        return key;
    }

    // An insert or upsert of these columns; its statement is looked up by the table and the column
    // list (names are constants of the code), so the text is built and prepared once per shape.
    void executeInsert(const char *table, const std::vector<const char *> &columns,
                       const std::vector<const char *> &conflictKey, std::vector<SqlValue> values);

    static QString orderSql(const std::vector<SqlOrder> &orderBy);
    // INSERT INTO, and with a conflict key ON CONFLICT (...) DO UPDATE SET each column.
    static QString insertSql(const char *table, const std::vector<const char *> &columns,
                             const std::vector<const char *> &conflictKey);

    SqlConnection &m_connection;
};

} // namespace vt
