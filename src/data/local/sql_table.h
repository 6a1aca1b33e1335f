#pragma once
// The typed layer over the local database's tables: insert records whose fields are absent or
// present, the description of every column (from which the creation statements, row reading,
// record writing, validation and text forms are derived), and filters and orders for statements.
// Table and column names are fixed constants of the code; values are always bound parameters.

#include "data/local/sql_value.h"

#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace vt {

// One field of an insert record: absent (the column keeps its default, or NULL; an update leaves
// it alone) or present with a value. For a NULL column T is optional, so present-with-null exists.
template<typename T>
class FieldValue
{
public:
    FieldValue() = default;
    template<typename U>
    requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, FieldValue>)
        FieldValue(U &&value) // NOLINT(google-explicit-constructor)
        : m_value(T(std::forward<U>(value)))
    {
    }

    static FieldValue absent() { return {}; }
    bool present() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }

    friend bool operator==(const FieldValue &, const FieldValue &) = default;

private:
    std::optional<T> m_value;
};

enum class ColumnKind { text, integer, boolean, dateTime };

struct ColumnDef {
    const char *name;
    ColumnKind kind;
    bool nullable;
    int defaultValue; // the SQL default literal, or -1 for none (only 0 and 1 occur)
    bool requiredOnInsert;
};

// A column together with the row field and the record field it maps to.
template<typename Row, typename Record, typename T>
struct FieldDef {
    ColumnDef column;
    const char *fieldName;
    T Row::*rowMember;
    FieldValue<T> Record::*recordMember;
};

// A table record type for tables without insert records (`logs_cache`).
struct NoRecord {};

template<typename Row, typename T>
struct FieldDef<Row, NoRecord, T> {
    ColumnDef column;
    const char *fieldName;
    T Row::*rowMember;
};

struct TableSchema {
    const char *name;
    int sinceVersion;
    std::vector<ColumnDef> columns;
    std::vector<const char *> primaryKey;
};

// "CREATE TABLE IF NOT EXISTS "t" ("c" TEXT NOT NULL, ..., PRIMARY KEY ("c"));"
QString createTableSql(const TableSchema &table);
QString quoteName(const char *name);

// A WHERE condition with its bound values.
struct SqlFilter {
    QString sql;
    std::vector<SqlValue> params;
    bool isEmpty() const { return sql.isEmpty(); }
};

SqlFilter operator&&(SqlFilter a, SqlFilter b);
SqlFilter operator||(SqlFilter a, SqlFilter b);
SqlFilter operator!(SqlFilter a);

struct SqlOrder {
    const char *column;
    bool descending = false;
};

// A column of a table, for filters and orders.
class Column
{
public:
    constexpr explicit Column(const char *name)
        : m_name(name)
    {
    }
    constexpr const char *name() const { return m_name; }

    template<typename T>
    SqlFilter eq(const T &value) const
    {
        return compare("=", toSqlValue(value));
    }
    template<typename T>
    SqlFilter ne(const T &value) const
    {
        return compare("<>", toSqlValue(value));
    }
    template<typename T>
    SqlFilter lt(const T &value) const
    {
        return compare("<", toSqlValue(value));
    }
    template<typename T>
    SqlFilter le(const T &value) const
    {
        return compare("<=", toSqlValue(value));
    }
    template<typename T>
    SqlFilter gt(const T &value) const
    {
        return compare(">", toSqlValue(value));
    }
    template<typename T>
    SqlFilter ge(const T &value) const
    {
        return compare(">=", toSqlValue(value));
    }
    SqlFilter isNull() const;
    SqlFilter isNotNull() const;
    // An empty list matches nothing.
    template<typename T>
    SqlFilter isIn(const std::vector<T> &values) const
    {
        std::vector<SqlValue> params;
        params.reserve(values.size());
        for (const T &v : values)
            params.push_back(toSqlValue(v));
        return inList(std::move(params));
    }

    SqlOrder asc() const { return SqlOrder{m_name, false}; }
    SqlOrder desc() const { return SqlOrder{m_name, true}; }

private:
    SqlFilter compare(const char *op, SqlValue value) const;
    SqlFilter inList(std::vector<SqlValue> values) const;
    const char *m_name;
};

namespace sqltable {

template<typename Table>
constexpr bool hasRecord = !std::is_same_v<typename Table::Record, NoRecord>;

template<typename Table, typename F>
void forEachField(F &&fn)
{
    std::apply([&fn](const auto &...field) { (fn(field), ...); }, Table::fields);
}

template<typename Table>
TableSchema schema()
{
    TableSchema s{Table::tableName, Table::sinceVersion, {}, {Table::primaryKey.begin(), Table::primaryKey.end()}};
    forEachField<Table>([&s](const auto &f) { s.columns.push_back(f.column); });
    return s;
}

template<typename Table>
QStringList columnNames()
{
    QStringList names;
    forEachField<Table>([&names](const auto &f) { names.append(quoteName(f.column.name)); });
    return names;
}

// Reads one row from the values of its columns, in table order.
template<typename Table>
typename Table::Row readRow(const std::vector<SqlValue> &values)
{
    using Row = typename Table::Row;
    Row row{};
    std::size_t i = 0;
    forEachField<Table>([&](const auto &f) {
        using T = std::remove_cvref_t<decltype(row.*(f.rowMember))>;
        row.*(f.rowMember) = SqlCodec<T>::fromSql(values.at(i++), f.column.name);
    });
    return row;
}

// "TypeName(field: value, ...)".
template<typename Table>
QString rowText(const typename Table::Row &row)
{
    QStringList parts;
    forEachField<Table>([&](const auto &f) {
        using T = std::remove_cvref_t<decltype(row.*(f.rowMember))>;
        parts.append(QLatin1String(f.fieldName) + QStringLiteral(": ") + SqlCodec<T>::text(row.*(f.rowMember)));
    });
    return QLatin1String(Table::Row::typeName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template<typename Table>
QString recordText(const typename Table::Record &record)
{
    QStringList parts;
    forEachField<Table>([&](const auto &f) {
        const auto &field = record.*(f.recordMember);
        using T = std::remove_cvref_t<decltype(field.value())>;
        parts.append(
            QLatin1String(f.fieldName)
            + QStringLiteral(": ") + (field.present() ? SqlCodec<T>::text(field.value()) : QStringLiteral("absent")));
    });
    return QLatin1String(Table::Record::typeName) + QLatin1Char('(')
           + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Refuses a record that lacks a field the table requires on insert, naming the field.
template<typename Table>
void validateInsert(const typename Table::Record &record)
{
    forEachField<Table>([&](const auto &f) {
        if (f.column.requiredOnInsert && !(record.*(f.recordMember)).present())
            throw RecordValidationError(QLatin1String(f.fieldName), recordText<Table>(record));
    });
}

// The record's present columns and their values, in table order. Converting a value can throw
// (a local date-time whose offset is not whole minutes), before any SQL runs.
template<typename Table>
std::pair<std::vector<const char *>, std::vector<SqlValue>> presentColumns(const typename Table::Record &record)
{
    std::pair<std::vector<const char *>, std::vector<SqlValue>> out;
    constexpr std::size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(Table::fields)>>;
    out.first.reserve(fieldCount);
    out.second.reserve(fieldCount);
    forEachField<Table>([&](const auto &f) {
        const auto &field = record.*(f.recordMember);
        if (field.present()) {
            out.first.push_back(f.column.name);
            out.second.push_back(toSqlValue(field.value()));
        }
    });
    return out;
}

} // namespace sqltable

// Field descriptors, written compactly in the table classes.
template<typename Row, typename Record, typename T>
constexpr FieldDef<Row, Record, T> sqlField(const char *column, const char *name, ColumnKind kind, bool nullable,
                                            T Row::*rowMember, FieldValue<T> Record::*recordMember, bool required,
                                            int defaultValue = -1)
{
    return {{column, kind, nullable, defaultValue, required}, name, rowMember, recordMember};
}

template<typename Row, typename T>
constexpr FieldDef<Row, NoRecord, T> sqlField(const char *column, const char *name, ColumnKind kind, bool nullable,
                                              T Row::*rowMember)
{
    return {{column, kind, nullable, -1, false}, name, rowMember};
}

} // namespace vt
