/*
 * Checks and writes table definitions, and rebuilds data tables to match them. Each table named N
 * has a definition table Bsys_N, one row per field numbered by 编号, and a data table Bd_N with the
 * stamp columns 编号, 创建日期 and 修改日期. checkDefinitions validates a field list before it is written.
 * readDefinitions and writeDefinitions move fields in and out of Bsys_N in 编号 order. analyse
 * compares the stored columns of Bd_N with the new fields in one counting query. planRebuild
 * reports that count so a question can be asked, and rebuildDataTable repeats it inside its
 * transaction before it holds the rows, recreates the table and puts the rows back.
 */
#include "SchemaOperations.h"

#include "db/Query.h"
#include "db/ReservedWords.h"
#include "platform/TextUtil.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>

namespace SchemaOperations {

namespace {

bool isWholeNumberIn(const QString& text, int low, int high)
{
    bool ok = false;
    // The text is trimmed first. " 20 " passes for the range 1 to 8000, while "20.5" and "" fail.
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= low && v <= high;
}

bool isSingleExpression(const QString& formula)
{
    // A plain text test: a formula that contains one of these inside a quoted string is refused
    // too.
    return !formula.contains(QLatin1Char(';')) && !formula.contains(QLatin1String("--"))
           && !formula.contains(QLatin1String("/*"));
}

bool flag(const QVariant& v)
{
    const QString t = v.toString().trimmed().toLower();
    // Accepts "1", "true" and "-1" in any case, so the different forms engines use for a stored
    // Boolean all count as true. Null and anything else count as false.
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("-1");
}

} // namespace

QString checkTableName(const QString& name)
{
    // The second argument is true for table names and false for field names. checkDefinitions also
    // says field names may not start with a digit.
    if (!TextUtil::isPlainIdentifier(name, true))
        return QStringLiteral("表格名称“%1”不能使用：只能由汉字、字母、数字和下划线组成，不能含空格或符号。").arg(name);
    return {};
}

// Returns the message for the first field that fails, or empty text when every field passes. The
// checks are done in order: name form, reserved word, duplicate (in any case), stamp name,
// formula, then width and decimals.
QString checkDefinitions(const QList<FieldDef>& defs)
{
    QStringList seen;
    for (const FieldDef& d : defs) {
        const FieldType kind = d.kind();
        // An Unknown field is not even checked against duplicates, because it never becomes a
        // column.
        if (kind == FieldType::Unknown)
            continue;   // a row of no known type gives no column
        if (!TextUtil::isPlainIdentifier(d.name, false))
            return QStringLiteral("字段名称“%1”不能使用：只能由汉字、字母、数字和下划线组成，且不能以数字开头。").arg(d.name);
        if (ReservedWords::contains(d.name))
            return QStringLiteral("字段名称“%1”是数据库的保留字，不能使用，请换一个名称。").arg(d.name);
        if (seen.contains(d.name, Qt::CaseInsensitive))
            return QStringLiteral("字段名称“%1”重复了。").arg(d.name);
        // The name is recorded before the stamp check. The stamp check returns at once anyway, so
        // this order changes nothing.
        seen << d.name;
        if (d.name == QStringLiteral("编号") || d.name == QStringLiteral("创建日期") || d.name == QStringLiteral("修改日期"))
            return QStringLiteral("字段名称“%1”是系统保留的字段。").arg(d.name);
        // A formula is one expression: no second statement, no comment.
        if (d.isComputed() && !d.isPasswordColumn() && !isSingleExpression(d.formula))
            return QStringLiteral("字段“%1”的计算公式“%2”不正确：不能含有“;”、“--”或“/*”。").arg(d.name, d.formula);
        // Password and computed fields are not checked for width or decimals.
        if (d.isPasswordColumn() || d.isComputed())
            continue;
        if ((kind == FieldType::VarChar || kind == FieldType::Image) && !isWholeNumberIn(d.width, 1, 8000))
            return QStringLiteral("字段“%1”的宽度“%2”不正确，应为 1 到 8000 的整数。").arg(d.name, d.width);
        if (kind == FieldType::Float && !isWholeNumberIn(d.decimals, 1, 53))
            return QStringLiteral("字段“%1”的小数位“%2”不正确，应为 1 到 53 的整数。").arg(d.name, d.decimals);
    }
    return {};
}

void createDefinitionTable(const QString& connection, const SqlDialect& dialect, const QString& name)
{
    // Dropping first means any definitions already there are lost.
    Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bsys_"), name));
    Query::exec(connection, dialect.createDefinitionTable(name));
}

QList<FieldDef> readDefinitions(const QString& connection, const QString& name)
{
    Query q(connection);
    // Rows come back in 编号 order, which is the field order writeDefinitions gave them.
    q.setSql(QStringLiteral("select  *  from Bsys_") + name + QStringLiteral(" order  by  编号"));
    q.open();
    QList<FieldDef> defs;
    for (q.first(); !q.eof(); q.next()) {
        FieldDef d;
        d.name = q.text(QStringLiteral("字段名称")).trimmed();
        d.type = q.text(QStringLiteral("字段类型")).trimmed();
        d.width = q.text(QStringLiteral("字段宽度")).trimmed();
        d.decimals = q.text(QStringLiteral("小数位")).trimmed();
        d.allowNull = flag(q.value(QStringLiteral("允许为空")));
        d.formula = q.text(QStringLiteral("计算公式")).trimmed();
        d.visible = flag(q.value(QStringLiteral("是否可见")));
        d.chineseInput = flag(q.value(QStringLiteral("是否汉字输入")));
        defs << d;
    }
    return defs;
}

void writeDefinitions(const QString& connection, const QString& name, const QList<FieldDef>& defs)
{
    Query q(connection);
    q.setSql(QStringLiteral("insert  into  Bsys_") + name
             + QStringLiteral("  (编号,字段名称,字段类型,字段宽度,小数位,允许为空,计算公式,是否可见,是否汉字输入)"
                              "  values (:A,:B,:C,:D,:E,:F,:G,:H,:I)"));
    // 编号 starts at 1 on each call and follows the list order.
    int no = 1;
    for (const FieldDef& d : defs) {
        q.setParam(QStringLiteral("A"), no++);
        q.setParam(QStringLiteral("B"), d.name);
        q.setParam(QStringLiteral("C"), d.type);
        q.setParam(QStringLiteral("D"), d.width);
        q.setParam(QStringLiteral("E"), d.decimals);
        // Flags are stored as 1 or 0, which flag() reads back as true or false.
        q.setParam(QStringLiteral("F"), d.allowNull ? 1 : 0);
        q.setParam(QStringLiteral("G"), d.formula);
        q.setParam(QStringLiteral("H"), d.visible ? 1 : 0);
        q.setParam(QStringLiteral("I"), d.chineseInput ? 1 : 0);
        q.execSql();
    }
}

namespace {

// One column of the new table filled from the held rows: its name and the
// expression over the held columns that gives its value.
struct ColumnCopy {
    QString column;
    QString value;
};

struct RebuildAnalysis {
    RebuildPlan plan;
    QList<ColumnCopy> copies;
};

// These three columns are never part of the field definitions. rebuildDataTable copies them
// directly instead.
bool isStamp(const QString& column)
{
    return column.compare(QStringLiteral("编号"), Qt::CaseInsensitive) == 0 || column == QStringLiteral("创建日期")
           || column == QStringLiteral("修改日期");
}

// The value a NOT NULL column gets by its default where the old value is
// empty or lost; empty where the column has no default.
QString defaultOf(const FieldDef& d)
{
    // A password column defaults to the literal digest of the empty password.
    if (d.isPasswordColumn())
        return TextUtil::sqlLiteral(TextUtil::passwordDigest({}));
    switch (d.kind()) {
    case FieldType::Int:
    case FieldType::Boolean: return QStringLiteral("0");
    case FieldType::Float: return QStringLiteral("0.0");
    // Empty means "no default". analyse then makes a NOT NULL column required instead of wrapping
    // it in coalesce.
    default: return {};
    }
}

RebuildAnalysis analyse(const QString& connection, const SqlDialect& dialect, const QString& name,
                        const QList<FieldDef>& defs)
{
    RebuildAnalysis a;
    const QString table = QStringLiteral("Bd_") + name;
    a.plan.dataTableExists = tableExists(connection, dialect, table);
    // A missing data table gives a plan with no rows and no losses; there is nothing to keep.
    if (!a.plan.dataTableExists)
        return a;

    struct OldColumn {
        QString name;
        StoredKind kind;
        bool kept = false;
        QString lostWhen;   // condition on a held row: this column's value is lost
    };
    QList<OldColumn> old;
    {
        Query q(connection);
        q.setSql(dialect.storedColumnsQuery());
        q.setParam(QStringLiteral("A"), table);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const QString column = q.text(QStringLiteral("Name"));
            // Stamp columns are left out, so they are never counted as lost.
            if (!isStamp(column))
                old.append({column, SqlDialect::storedKind(q.text(QStringLiteral("Type")))});
        }
    }

    struct Required {
        QString column;
        QString missingWhen;   // empty: every row misses it
    };
    QList<Required> required;
    for (const FieldDef& d : defs) {
        // A computed field that is not a password column has no stored column.
        if (d.kind() == FieldType::Unknown || (d.isComputed() && !d.isPasswordColumn()))
            continue;   // no stored column
        const bool mustHaveValue = !d.allowNull || d.isPasswordColumn();
        const QString fallback = defaultOf(d);
        // The first old column with the same name, in any case, that no earlier field has taken. A
        // second field of the same name then counts as new.
        auto it = std::find_if(old.begin(), old.end(), [&d](const OldColumn& o) {
            return !o.kept && o.name.compare(d.name, Qt::CaseInsensitive) == 0;
        });
        if (it == old.end()) {
            // A new column: its default, or NULL, in every kept row.
            if (mustHaveValue && fallback.isEmpty())
                required.append({d.name, QString()});
            continue;
        }
        it->kept = true;
        // convertedValue gives the expression that turns the old stored value into the new type.
        const QString value = dialect.convertedValue(it->kind, d, it->name);
        it->lostWhen = it->name + QStringLiteral(" is not null and (") + value + QStringLiteral(") is null");
        const bool textField = d.kind() == FieldType::VarChar || d.kind() == FieldType::Image;
        // When text becomes a non-text type, blank text that turns into null is not counted as
        // lost.
        if (it->kind == StoredKind::Text && !textField)
            it->lostWhen += QStringLiteral(" and ") + dialect.trimmed(it->name) + QStringLiteral(" <> ''");
        // For example, an Int column that is not null gets "coalesce(expr, 0)", so no row is
        // refused for it.
        if (mustHaveValue && !fallback.isEmpty()) {
            a.copies.append({d.name, QStringLiteral("coalesce(") + value + QStringLiteral(", ") + fallback + ')'});
        } else {
            a.copies.append({d.name, value});
            if (mustHaveValue)
                required.append({d.name, QStringLiteral("(") + value + QStringLiteral(") is null")});
        }
    }
    // A column with no field left loses every non-null value it holds.
    for (OldColumn& o : old)
        if (!o.kept)
            o.lostWhen = o.name + QStringLiteral(" is not null");

    // One pass over the rows counts them, the values each column would lose
    // and the rows a required column would have no value in.
    QStringList counts{QStringLiteral("count(*)")};
    // The order of the sums here is the order they are read back below: first count(*), then one
    // sum per old column, then one per required column that has a condition.
    for (const OldColumn& o : old)
        counts << QStringLiteral("sum(case when ") + o.lostWhen + QStringLiteral(" then 1 else 0 end)");
    for (const Required& r : required)
        if (!r.missingWhen.isEmpty())
            counts << QStringLiteral("sum(case when ") + r.missingWhen + QStringLiteral(" then 1 else 0 end)");
    Query q(connection);
    q.setSql({QStringLiteral("select  ") + counts.join(QStringLiteral(", ")), QStringLiteral("from  ") + table});
    q.open();
    int at = 0;
    a.plan.rowCount = q.value(at++).toInt();
    for (const OldColumn& o : old) {
        const int lost = q.value(at++).toInt();
        if (lost > 0)
            a.plan.losses.append({o.name, lost, !o.kept});
    }
    for (const Required& r : required) {
        // A new required column without a default misses a value in every row. On an empty table
        // it therefore gives no refusal.
        const int missing = r.missingWhen.isEmpty() ? a.plan.rowCount : q.value(at++).toInt();
        // Only the first required column that misses values is named in the refusal.
        if (missing > 0 && a.plan.refusal.isEmpty())
            a.plan.refusal = QStringLiteral("字段“%1”不允许为空，表格“%2”中有%3条数据没有它的值，表格没有重建。"
                                            "请先允许它为空，填好数据后再修改。")
                                 .arg(r.column, name)
                                 .arg(missing);
    }
    return a;
}

} // namespace

QStringList RebuildPlan::question(const QString& name) const
{
    QStringList columns;
    for (const Loss& l : losses)
        columns << (l.removed ? QStringLiteral("%1（字段被删除，%2条）") : QStringLiteral("%1（%2条不能转换为新的类型）"))
                       .arg(l.column)
                       .arg(l.values);
    // The first line is the question; the second gives the row count and the columns that would
    // lose values.
    return {QStringLiteral("重建表格“%1”将丢失一些数据，您确定要重建吗？").arg(name),
            QStringLiteral("表格中有%1条数据，以下字段的数据将丢失：%2。").arg(rowCount).arg(columns.join(QStringLiteral("、")))};
}

RebuildPlan planRebuild(const QString& connection, const SqlDialect& dialect, const QString& name,
                        const QList<FieldDef>& defs)
{
    return analyse(connection, dialect, name, defs).plan;
}

void rebuildDataTable(const QString& connection, const SqlDialect& dialect, const QString& name,
                      const QList<FieldDef>& defs, bool dropLostValues)
{
    // false means the connection is only looked up, not opened.
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // Without a transaction a refused create would leave no data table at all.
    if (!db.transaction())
        throw DbError(QStringLiteral("无法开始事务，表格没有重建：") + DbError::engineText(db.lastError()));
    try {
        // Looked at again inside the transaction: what is kept is what was counted.
        const RebuildAnalysis a = analyse(connection, dialect, name, defs);
        if (!a.plan.refusal.isEmpty())
            throw DbError(a.plan.refusal);
        if (a.plan.losesValues() && !dropLostValues)
            throw DbError(a.plan.question(name).join('\n'));
        const QString table = QStringLiteral("Bd_") + name;
        // An empty table is simply recreated; nothing is held.
        const bool keepRows = a.plan.rowCount > 0;
        if (keepRows)
            for (const QStringList& statement : dialect.holdRows(table))
                Query::exec(connection, statement);
        Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bd_"), name));
        Query::exec(connection, dialect.createDataTable(name, defs));
        for (const QString& index : dialect.dataTableIndexes(name))
            Query::exec(connection, {index});
        if (keepRows) {
            // 编号 and both date stamps are copied unchanged, so row numbers and dates survive the
            // rebuild.
            QStringList columns{QStringLiteral("编号")}, values{QStringLiteral("编号")};
            for (const ColumnCopy& c : a.copies) {
                columns << c.column;
                values << c.value;
            }
            columns << QStringLiteral("创建日期") << QStringLiteral("修改日期");
            values << QStringLiteral("创建日期") << QStringLiteral("修改日期");
            for (const QStringList& statement : dialect.putBackRows(table, columns, values))
                Query::exec(connection, statement);
            for (const QStringList& statement : dialect.dropHeldRows())
                Query::exec(connection, statement);
        }
    } catch (...) {
        // Any failure, refusal or question rolls everything back, so the old table and its rows
        // stay.
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        // The error text is read before the rollback, which could replace the connection's last
        // error.
        const QString error = DbError::engineText(db.lastError());
        db.rollback();
        throw DbError(error);
    }
}

bool tableExists(const QString& connection, const SqlDialect& dialect, const QString& table)
{
    Query q(connection);
    q.setSql(dialect.tableExistsQuery());
    q.setParam(QStringLiteral("A"), table);
    q.open();
    // The dialect's query is expected to return a row only when the table exists.
    return !q.isEmpty();
}

QStringList definitionTables(const QString& connection, const SqlDialect& dialect)
{
    Query q(connection);
    // The names come back as the dialect's query gives them, with the Bsys_ prefix.
    q.setSql(dialect.listTablesLike(QStringLiteral("Bsys_%")));
    q.open();
    QStringList tables;
    for (q.first(); !q.eof(); q.next())
        tables << q.text(QStringLiteral("Name"));
    return tables;
}

void dropDefinitionTable(const QString& connection, const SqlDialect& dialect, const QString& name)
{
    Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bsys_"), name));
}

void dropTable(const QString& connection, const SqlDialect& dialect, const QString& name)
{
    // Both tables are dropped only where they exist, so a half-made table can also be removed.
    Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bsys_"), name));
    Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bd_"), name));
}

void copyDefinitions(const QString& connection, const SqlDialect& dialect, const QString& source, const QString& target)
{
    // The target gets a fresh definition table without a drop first. Because both tables come from
    // createDefinitionTable, "select *" lines up their columns.
    Query::exec(connection, dialect.createDefinitionTable(target));
    Query::exec(connection, {QStringLiteral("Insert  Into Bsys_") + target + QStringLiteral(" Select  *  from  Bsys_")
                             + source + QStringLiteral(" where  编号>0")});
}

void addUniqueKey(const QString& connection, const SqlDialect& dialect, const QString& name, const QString& field,
                  bool constraint)
{
    // constraint picks between a unique constraint and a unique index on the data table.
    Query::exec(connection,
                constraint ? dialect.addUniqueConstraint(name, field) : dialect.createUniqueIndex(name, field));
}

} // namespace SchemaOperations
