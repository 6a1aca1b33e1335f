/*
 * Builds SQL text for the typed table layer: creation statements from a schema, and conditions
 * from columns. A condition carries its question marks and their values side by side, so code that
 * joins two conditions must keep the values in the order of the marks.
 */
#include "data/local/sql_table.h"

namespace vt {
namespace {

const char *sqlType(ColumnKind kind)
{
    // SQLite has no boolean or date-time column type, so booleans are stored as integers and
    // date-times as text.
    switch (kind) {
    case ColumnKind::integer:
    case ColumnKind::boolean:
        return "INTEGER";
    case ColumnKind::text:
    case ColumnKind::dateTime:
        break;
    }
    return "TEXT";
}

SqlFilter combine(SqlFilter a, SqlFilter b, const char *op)
{
    // An empty side is dropped, since empty parentheses would not be valid SQL.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // The parentheses keep the grouping when AND and OR are mixed: x = ? joined with y = ? by OR
    // gives (x = ?) OR (y = ?).
    SqlFilter out{QLatin1Char('(') + a.sql
                  + QStringLiteral(") ") + QLatin1String(op)
                                   + QStringLiteral(" (") + b.sql + QLatin1Char(')'), std::move(a.params)};
    // Marks bind from left to right, so the values of b must follow those of a.
    out.params.insert(out.params.end(), std::make_move_iterator(b.params.begin()),
                      std::make_move_iterator(b.params.end()));
    return out;
}

} // namespace

QString quoteName(const char *name)
{
    // Names are constants of the code; quotes inside them would still be escaped correctly.
    return QLatin1Char('"')
           + QString::fromLatin1(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString createTableSql(const TableSchema &table)
{
    QStringList parts;
    for (const ColumnDef &c : table.columns) {
        QString def = quoteName(c.name) + QLatin1Char(' ') + QLatin1String(sqlType(c.kind))
                      + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        // Zero is a real default, so only a negative number means none.
        if (c.defaultValue >= 0)
            def += QStringLiteral(" DEFAULT ") + QString::number(c.defaultValue);
        // An INTEGER column would accept 2 as well; the check limits it to 0 and 1.
        if (c.kind == ColumnKind::boolean)
            def += QStringLiteral(" CHECK (%1 IN (0, 1))").arg(quoteName(c.name));
        parts.append(def);
    }
    QStringList key;
    for (const char *k : table.primaryKey)
        key.append(quoteName(k));
    // The clause is written even for an empty key list, which SQLite rejects, so a table needs at
    // least one key column.
    parts.append(QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", "))));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2);").arg(quoteName(table.name),
                                                                     parts.join(QStringLiteral(", ")));
}

SqlFilter operator&&(SqlFilter a, SqlFilter b)
{
    return combine(std::move(a), std::move(b), "AND");
}
SqlFilter operator||(SqlFilter a, SqlFilter b)
{
    return combine(std::move(a), std::move(b), "OR");
}
SqlFilter operator!(SqlFilter a)
{
    // The constant 0 is false for every row.
    if (a.isEmpty())
        return SqlFilter{QStringLiteral("0"), {}};
    return SqlFilter{QStringLiteral("NOT (") + a.sql + QLatin1Char(')'), std::move(a.params)};
}

// Only the mark enters the text. In SQL a comparison with NULL is never true, so missing values
// must be tested with isNull or isNotNull.
SqlFilter Column::compare(const char *op, SqlValue value) const
{
    return SqlFilter{quoteName(m_name) + QLatin1Char(' ') + QLatin1String(op)
                     + QStringLiteral(" ?"), {std::move(value)}};
}

SqlFilter Column::isNull() const
{
    return SqlFilter{quoteName(m_name) + QStringLiteral(" IS NULL"), {}};
}
SqlFilter Column::isNotNull() const
{
    return SqlFilter{quoteName(m_name) + QStringLiteral(" IS NOT NULL"), {}};
}

SqlFilter Column::inList(std::vector<SqlValue> values) const
{
    if (values.empty())
        return SqlFilter{QStringLiteral("0"), {}};
    QStringList marks;
    for (std::size_t i = 0; i < values.size(); ++i)
        marks.append(QStringLiteral("?"));
    // Three values give IN (?, ?, ?), one mark for each bound value.
    return SqlFilter{quoteName(m_name)
                     + QStringLiteral(" IN (")
                                      + marks.join(QStringLiteral(", ")) + QLatin1Char(')'), std::move(values)};
}

} // namespace vt
