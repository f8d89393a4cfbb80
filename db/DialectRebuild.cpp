// The rebuild of a data table that keeps its rows: the engine's catalog of a
// table's stored columns, the holding table the rows wait in while the table
// is dropped and created again, and the conversion of each kept column into
// its new type, which gives NULL (never an error, never a made-up value)
// where a value cannot be converted.
#include "PostgresDialect.h"
#include "SqlDialect.h"
#include "SqlServerDialect.h"
#include "SqliteDialect.h"

namespace {

// VarChar and Image are both rebuilt as text, so both take the width check instead of a type
// conversion.
bool isTextField(const FieldDef& to)
{
    return to.kind() == FieldType::VarChar || to.kind() == FieldType::Image;
}

// The password column counts as 50 wide whatever its stored width says; any other width text is
// read as a number after trimming.
int widthOf(const FieldDef& to)
{
    return to.isPasswordColumn() ? 50 : to.width.trimmed().toInt();
}

// Placed in the select list where no conversion exists, so that column is NULL in every put-back
// row.
const QString kNull = QStringLiteral("NULL");

} // namespace

// Substring tests in this order: "nvarchar" gives Text, "boolean" Bit, "bigint" Integer, "double
// precision" Real, "timestamp without time zone" DateTime, and a name matching none of them, such
// as "blob", falls back to Text.
StoredKind SqlDialect::storedKind(const QString& typeName)
{
    const QString t = typeName.trimmed().toLower();
    if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("text")))
        return StoredKind::Text;
    if (t == QLatin1String("bit") || t.startsWith(QLatin1String("bool")))
        return StoredKind::Bit;
    if (t.contains(QLatin1String("int")))
        return StoredKind::Integer;
    if (t.contains(QLatin1String("real")) || t.contains(QLatin1String("float")) || t.contains(QLatin1String("double"))
        || t.contains(QLatin1String("numeric")) || t.contains(QLatin1String("decimal")))
        return StoredKind::Real;
    if (t.contains(QLatin1String("date")) || t.contains(QLatin1String("time")))
        return StoredKind::DateTime;
    return StoredKind::Text;
}

QString SqlDialect::trimmed(const QString& column) const
{
    return QStringLiteral("trim(") + column + ')';
}

// ---- SQLite: STRICT tables hold TEXT, INTEGER and REAL; dates are canonical texts.

QString SqliteDialect::storedColumnsQuery() const
{
    // hidden = 0 leaves out the hidden and generated columns that table_xinfo also lists; :A is
    // bound to the table name.
    return QStringLiteral("select  name  as  Name,  type  as  Type  from  pragma_table_xinfo(:A)  where  hidden = 0"
                          "  order  by  cid");
}

QList<QStringList> SqliteDialect::holdRows(const QString& table) const
{
    // Dropping first clears a copy left on this connection by an earlier rebuild, so the create
    // cannot fail on it.
    return {{QStringLiteral("drop  table  if  exists  temp.rebuild_rows")},
            {QStringLiteral("create  temp  table  rebuild_rows  as  select  *  from  ") + table}};
}

QList<QStringList> SqliteDialect::putBackRows(const QString& table, const QStringList& columns,
                                              const QStringList& values) const
{
    // values must hold one expression per entry of columns, in the same order, each reading from
    // the held copy.
    return {{QStringLiteral("insert  into  ") + table + QStringLiteral("  (") + columns.join(',') + ')',
             QStringLiteral("select  ") + values.join(',') + QStringLiteral("  from  temp.rebuild_rows")}};
}

QList<QStringList> SqliteDialect::dropHeldRows() const
{
    return {{QStringLiteral("drop  table  temp.rebuild_rows")}};
}

// Returns an SQL expression giving c's value in the field's new type, or NULL where it cannot;
// from is storedKind's reading of the old column's type.
QString SqliteDialect::convertedValue(StoredKind from, const FieldDef& to, const QString& c) const
{
    const QString t = trimmed(c);
    // A number written as a JSON number; json_type is asked only of valid JSON.
    const auto numberText = [&t](const QString& types, const QString& then) {
        // " 42 " trims to a JSON integer and passes; "abc" is not JSON and a quoted 42 is JSON of
        // type text, so both give NULL.
        return QStringLiteral("CASE WHEN json_valid(%1) THEN CASE WHEN json_type(%1) IN (%2) THEN %3 END END")
            .arg(t, types, then);
    };
    if (isTextField(to)) {
        const QString text = from == StoredKind::Text ? c : QStringLiteral("CAST(") + c + QStringLiteral(" AS TEXT)");
        // A value longer than the width becomes NULL rather than being cut: with width 20, a
        // 25-character text gives NULL.
        return QStringLiteral("CASE WHEN length(%1) <= %2 THEN %1 END").arg(text).arg(widthOf(to));
    }
    switch (to.kind()) {
    case FieldType::Int:
        if (from == StoredKind::Integer || from == StoredKind::Bit)
            return c;
        // 2147483647.4 rounds to 2147483647 and is kept; 2147483647.5 would round past the int
        // range and gives NULL.
        if (from == StoredKind::Real)
            return QStringLiteral("CASE WHEN %1 >= -2147483648.5 AND %1 < 2147483647.5 THEN CAST(round(%1) AS INTEGER) END")
                .arg(c);
        // "12" gives 12; "12.0" and "1e3" are JSON reals and "3000000000" fails the range check,
        // so all three give NULL.
        if (from == StoredKind::Text)
            return numberText(QStringLiteral("'integer'"),
                              QStringLiteral("CASE WHEN CAST(%1 AS INTEGER) BETWEEN -2147483648 AND 2147483647"
                                             " THEN CAST(%1 AS INTEGER) END")
                                  .arg(t));
        return kNull;
    case FieldType::Float:
        // "1e3" is a JSON real and gives 1000.0; "abc" is not JSON and gives NULL.
        if (from == StoredKind::Text)
            return numberText(QStringLiteral("'integer','real'"), QStringLiteral("CAST(%1 AS REAL)").arg(t));
        if (from == StoredKind::DateTime)
            return kNull;
        return QStringLiteral("CAST(") + c + QStringLiteral(" AS REAL)");
    case FieldType::Boolean:
        // Case-insensitive after trimming: " True " gives 1, while "yes" matches no WHEN and the
        // CASE without ELSE gives NULL.
        if (from == StoredKind::Text)
            return QStringLiteral("CASE lower(%1) WHEN 'true' THEN 1 WHEN '1' THEN 1 WHEN 'false' THEN 0 WHEN '0' THEN 0 END")
                .arg(t);
        if (from == StoredKind::DateTime)
            return kNull;
        // 2.5 gives 1; a NULL source gives 0, since NULL <> 0 is not true and the ELSE applies.
        return QStringLiteral("CASE WHEN %1 <> 0 THEN 1 ELSE 0 END").arg(c);
    case FieldType::DateTime:
        // Text datetime() cannot read gives NULL there, so the comparison is not true and the CASE
        // gives NULL; a kept value comes back in datetime()'s canonical form.
        if (from == StoredKind::Text || from == StoredKind::DateTime)
            // datetime() moves an impossible day into the next month: such a date is refused.
            return QStringLiteral("CASE WHEN substr(datetime(%1), 1, 10) = substr(%1, 1, 10) THEN datetime(%1) END").arg(t);
        return kNull;
    // Only Unknown reaches here, as the text kinds return earlier.
    default:
        return kNull;
    }
}

// ---- PostgreSQL: integer, smallint (Booleans), double precision or real, varchar, timestamp(0).

QString PostgresDialect::storedColumnsQuery() const
{
    // table_name is compared in lower case on both sides, so a name given in any case finds the
    // table; data_type gives names such as "character varying" for storedKind.
    return QStringLiteral("select  column_name  as  Name,  data_type  as  Type  from  information_schema.columns"
                          "  where  table_schema = current_schema()  and  lower(table_name) = lower(:A)"
                          "  and  is_generated = 'NEVER'  order  by  ordinal_position");
}

QList<QStringList> PostgresDialect::holdRows(const QString& table) const
{
    // pg_temp names the session's own temporary schema.
    return {{QStringLiteral("drop  table  if  exists  pg_temp.rebuild_rows")},
            {QStringLiteral("create  temp  table  rebuild_rows  as  select  *  from  ") + table}};
}

QList<QStringList> PostgresDialect::putBackRows(const QString& table, const QStringList& columns,
                                                const QStringList& values) const
{
    // With kept 编号 values up to 57, setval(…, 58, false) makes the next generated 编号 exactly 58;
    // an empty table gives 1.
    return {{QStringLiteral("insert  into  ") + table + QStringLiteral("  (") + columns.join(',') + ')',
             QStringLiteral("select  ") + values.join(',') + QStringLiteral("  from  pg_temp.rebuild_rows")},
            // Rows put in with their own 编号 do not move the identity on.
            {QStringLiteral("select  setval(pg_get_serial_sequence('") + table
             + QStringLiteral("', '编号'), coalesce(max(编号), 0) + 1, false)  from  ") + table}};
}

QList<QStringList> PostgresDialect::dropHeldRows() const
{
    return {{QStringLiteral("drop  table  pg_temp.rebuild_rows")}};
}

// Each cast that could fail is guarded by a CASE test first, since a failed cast in PostgreSQL is
// an error, not NULL.
QString PostgresDialect::convertedValue(StoredKind from, const FieldDef& to, const QString& c) const
{
    const QString t = trimmed(c);
    if (isTextField(to)) {
        QString text = c;
        // A timestamp with a four-digit year becomes 19 characters, so a field narrower than 19
        // gives NULL for every date.
        if (from == StoredKind::DateTime)
            text = QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(c);
        else if (from != StoredKind::Text)
            text = c + QStringLiteral("::text");
        return QStringLiteral("CASE WHEN char_length(%1) <= %2 THEN %1 END").arg(text).arg(widthOf(to));
    }
    switch (to.kind()) {
    case FieldType::Int:
        if (from == StoredKind::Integer || from == StoredKind::Bit)
            return c + QStringLiteral("::integer");
        // 2147483647.5 and above give NULL instead of a cast error.
        if (from == StoredKind::Real)
            return QStringLiteral("CASE WHEN %1 >= -2147483648.5 AND %1 < 2147483647.5 THEN round(%1)::integer END").arg(c);
        // Ten digits at most keep ::bigint in range: "+0042" gives 42, "3000000000" fails the
        // range, and a blank fails the pattern.
        if (from == StoredKind::Text)
            return QStringLiteral("CASE WHEN %1 ~ '^[+-]?[0-9]{1,10}$' THEN CASE WHEN %1::bigint BETWEEN -2147483648 AND "
                                  "2147483647 THEN %1::integer END END")
                .arg(t);
        return kNull;
    case FieldType::Float:
        // Takes forms such as "1.", ".5" and "2e10"; "1e100" has a three-digit exponent and gives
        // NULL.
        if (from == StoredKind::Text)
            return QStringLiteral("CASE WHEN %1 ~ '^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]{1,2})?$' THEN "
                                  "%1::double precision END")
                .arg(t);
        if (from == StoredKind::DateTime)
            return kNull;
        return c + QStringLiteral("::double precision");
    case FieldType::Boolean:
        if (from == StoredKind::Text)
            return QStringLiteral("CASE lower(%1) WHEN 'true' THEN 1 WHEN '1' THEN 1 WHEN 'false' THEN 0 WHEN '0' THEN 0 END")
                .arg(t);
        if (from == StoredKind::DateTime)
            return kNull;
        return QStringLiteral("CASE WHEN %1 <> 0 THEN 1 ELSE 0 END").arg(c);
    case FieldType::DateTime: {
        if (from == StoredKind::DateTime)
            return c;
        if (from != StoredKind::Text)
            return kNull;
        // year-month-day with an optional time; each part is checked before
        // the text is cast, so an impossible date gives NULL, not an error.
        const QString year = QStringLiteral("split_part(%1, '-', 1)::int").arg(t);
        const QString month = QStringLiteral("split_part(%1, '-', 2)::int").arg(t);
        // Read from the part before the space, since the third '-' part of a text with a time
        // would carry the time too.
        const QString day = QStringLiteral("split_part(split_part(%1, ' ', 1), '-', 3)::int").arg(t);
        // Missing parts count as 0: a text with hours and minutes only gets 0 seconds, and a date
        // alone gets midnight.
        const auto timePart = [&t](int n) {
            return QStringLiteral("coalesce(nullif(split_part(split_part(%1, ' ', 2), ':', %2), '')::int, 0)").arg(t).arg(n);
        };
        // Each nested CASE runs only once the one around it holds, so every ::int cast sees digits
        // and make_date a valid year and month; the day's bound is the month's last day, 29 for
        // month 2 in a leap year.
        return QStringLiteral("CASE WHEN %1 ~ '^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}( [0-9]{1,2}:[0-9]{1,2}(:[0-9]{1,2})?)?$' THEN "
                              "CASE WHEN %2 >= 1 AND %3 BETWEEN 1 AND 12 THEN "
                              "CASE WHEN %4 BETWEEN 1 AND extract(day from make_date(%2, %3, 1) + interval '1 month - 1 day') "
                              "AND %5 < 24 AND %6 < 60 AND %7 < 60 THEN %1::timestamp(0) END END END")
            .arg(t, year, month, day, timePart(1), timePart(2), timePart(3));
    }
    default:
        return kNull;
    }
}

// ---- SQL Server: the server's own conversions; TRY_CAST gives NULL where one fails.

QString SqlServerDialect::storedColumnsQuery() const
{
    // Computed columns are left out; joining on user_type_id gives a user-defined type its own
    // name.
    return QStringLiteral("select  c.name  as  Name,  t.name  as  Type  from  sys.columns  c"
                          "  join  sys.types  t  on  t.user_type_id = c.user_type_id"
                          "  where  c.object_id = object_id(:A)  and  c.is_computed = 0  order  by  c.column_id");
}

QList<QStringList> SqlServerDialect::holdRows(const QString& table) const
{
    // The guard and the drop form one statement; select into then creates the session-local copy
    // with the source's columns.
    return {{QStringLiteral("IF OBJECT_ID('tempdb..#rebuild_rows') IS NOT NULL"), QStringLiteral("drop  table  #rebuild_rows")},
            {QStringLiteral("select  *  into  #rebuild_rows  from  ") + table}};
}

QList<QStringList> SqlServerDialect::putBackRows(const QString& table, const QStringList& columns,
                                                 const QStringList& values) const
{
    // A session can have IDENTITY_INSERT on for one table only, so it is turned off again after
    // the insert.
    return {{QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral(" ON")},
            {QStringLiteral("insert  into  ") + table + QStringLiteral("  (") + columns.join(',') + ')',
             QStringLiteral("select  ") + values.join(',') + QStringLiteral("  from  #rebuild_rows")},
            {QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral(" OFF")}};
}

QList<QStringList> SqlServerDialect::dropHeldRows() const
{
    return {{QStringLiteral("drop  table  #rebuild_rows")}};
}

QString SqlServerDialect::trimmed(const QString& column) const
{
    return QStringLiteral("LTRIM(RTRIM(") + column + QStringLiteral("))");
}

QString SqlServerDialect::convertedValue(StoredKind from, const FieldDef& to, const QString& c) const
{
    // Blank text becomes NULL first, since TRY_CAST would read it as 0 for int and as the base
    // date for datetime.
    const QString blankless = QStringLiteral("NULLIF(") + trimmed(c) + QStringLiteral(", '')");
    // A float 2.5 is written as 2.5 and kept, while 3.14159265 is written as 3.14159, does not
    // compare equal and gives NULL.
    if (isTextField(to)) {
        QString text = c;
        if (from == StoredKind::DateTime)
            text = QStringLiteral("CONVERT(varchar(19), %1, 120)").arg(c);
        else if (from == StoredKind::Real)
            // The shortest text of a float has six digits: a value it does not give back is not converted.
            text = QStringLiteral("CASE WHEN CAST(CONVERT(varchar(50), %1) AS float) = %1 THEN CONVERT(varchar(50), %1) END")
                       .arg(c);
        else if (from != StoredKind::Text)
            text = QStringLiteral("CAST(%1 AS varchar(20))").arg(c);
        // varchar widths count bytes.
        return QStringLiteral("CASE WHEN DATALENGTH(%1) <= %2 THEN %1 END").arg(text).arg(widthOf(to));
    }
    switch (to.kind()) {
    case FieldType::Int:
        if (from == StoredKind::Integer)
            return c;
        if (from == StoredKind::Bit)
            return QStringLiteral("CAST(%1 AS int)").arg(c);
        // TRY_CAST turns an out-of-range result into NULL: 3000000000.0 gives NULL.
        if (from == StoredKind::Real)
            return QStringLiteral("TRY_CAST(ROUND(%1, 0) AS int)").arg(c);
        // A text such as "12.5" is not an int text and gives NULL.
        if (from == StoredKind::Text)
            return QStringLiteral("TRY_CAST(%1 AS int)").arg(blankless);
        return kNull;
    case FieldType::Float:
        if (from == StoredKind::Text)
            return QStringLiteral("TRY_CAST(%1 AS float)").arg(blankless);
        if (from == StoredKind::DateTime)
            return kNull;
        return QStringLiteral("CAST(%1 AS float)").arg(c);
    case FieldType::Boolean:
        if (from == StoredKind::Bit)
            return c;
        if (from == StoredKind::Text)
            return QStringLiteral("CASE LOWER(%1) WHEN 'true' THEN 1 WHEN '1' THEN 1 WHEN 'false' THEN 0 WHEN '0' THEN 0 END")
                .arg(trimmed(c));
        if (from == StoredKind::DateTime)
            return kNull;
        return QStringLiteral("CASE WHEN %1 <> 0 THEN 1 ELSE 0 END").arg(c);
    case FieldType::DateTime:
        if (from == StoredKind::DateTime)
            return c;
        // An impossible date, or one outside datetime's range, gives NULL.
        if (from == StoredKind::Text)
            return QStringLiteral("TRY_CONVERT(datetime, %1, 120)").arg(blankless);
        return kNull;
    default:
        return kNull;
    }
}
