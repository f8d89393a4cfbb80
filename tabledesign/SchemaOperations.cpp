#include "SchemaOperations.h"

#include "db/Query.h"
#include "db/ReservedWords.h"
#include "platform/TextUtil.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace SchemaOperations {

namespace {

bool isWholeNumberIn(const QString& text, int low, int high)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= low && v <= high;
}

bool isSingleExpression(const QString& formula)
{
    return !formula.contains(QLatin1Char(';')) && !formula.contains(QLatin1String("--"))
           && !formula.contains(QLatin1String("/*"));
}

bool flag(const QVariant& v)
{
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("-1");
}

} // namespace

QString checkTableName(const QString& name)
{
    if (!TextUtil::isPlainIdentifier(name, true))
        return QStringLiteral("表格名称“%1”不能使用：只能由汉字、字母、数字和下划线组成，不能含空格或符号。").arg(name);
    return {};
}

QString checkDefinitions(const QList<FieldDef>& defs)
{
    QStringList seen;
    for (const FieldDef& d : defs) {
        const FieldType kind = d.kind();
        if (kind == FieldType::Unknown)
            continue;   // a row of no known type gives no column
        if (!TextUtil::isPlainIdentifier(d.name, false))
            return QStringLiteral("字段名称“%1”不能使用：只能由汉字、字母、数字和下划线组成，且不能以数字开头。").arg(d.name);
        if (ReservedWords::contains(d.name))
            return QStringLiteral("字段名称“%1”是数据库的保留字，不能使用，请换一个名称。").arg(d.name);
        if (seen.contains(d.name, Qt::CaseInsensitive))
            return QStringLiteral("字段名称“%1”重复了。").arg(d.name);
        seen << d.name;
        if (d.name == QStringLiteral("编号") || d.name == QStringLiteral("创建日期") || d.name == QStringLiteral("修改日期"))
            return QStringLiteral("字段名称“%1”是系统保留的字段。").arg(d.name);
        // A formula is one expression: no second statement, no comment.
        if (d.isComputed() && !d.isPasswordColumn() && !isSingleExpression(d.formula))
            return QStringLiteral("字段“%1”的计算公式“%2”不正确：不能含有“;”、“--”或“/*”。").arg(d.name, d.formula);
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
    Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bsys_"), name));
    Query::exec(connection, dialect.createDefinitionTable(name));
}

QList<FieldDef> readDefinitions(const QString& connection, const QString& name)
{
    Query q(connection);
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
    int no = 1;
    for (const FieldDef& d : defs) {
        q.setParam(QStringLiteral("A"), no++);
        q.setParam(QStringLiteral("B"), d.name);
        q.setParam(QStringLiteral("C"), d.type);
        q.setParam(QStringLiteral("D"), d.width);
        q.setParam(QStringLiteral("E"), d.decimals);
        q.setParam(QStringLiteral("F"), d.allowNull ? 1 : 0);
        q.setParam(QStringLiteral("G"), d.formula);
        q.setParam(QStringLiteral("H"), d.visible ? 1 : 0);
        q.setParam(QStringLiteral("I"), d.chineseInput ? 1 : 0);
        q.execSql();
    }
}

void rebuildDataTable(const QString& connection, const SqlDialect& dialect, const QString& name,
                      const QList<FieldDef>& defs)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // Without a transaction a refused create would leave no data table at all.
    if (!db.transaction())
        throw DbError(QStringLiteral("无法开始事务，表格没有重建：") + DbError::engineText(db.lastError()));
    try {
        Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bd_"), name));
        Query::exec(connection, dialect.createDataTable(name, defs));
        for (const QString& index : dialect.dataTableIndexes(name))
            Query::exec(connection, {index});
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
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
    return !q.isEmpty();
}

QStringList definitionTables(const QString& connection, const SqlDialect& dialect)
{
    Query q(connection);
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
    Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bsys_"), name));
    Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bd_"), name));
}

void copyDefinitions(const QString& connection, const SqlDialect& dialect, const QString& source, const QString& target)
{
    Query::exec(connection, dialect.createDefinitionTable(target));
    Query::exec(connection, {QStringLiteral("Insert  Into Bsys_") + target + QStringLiteral(" Select  *  from  Bsys_")
                             + source + QStringLiteral(" where  编号>0")});
}

void addUniqueKey(const QString& connection, const SqlDialect& dialect, const QString& name, const QString& field,
                  bool constraint)
{
    Query::exec(connection,
                constraint ? dialect.addUniqueConstraint(name, field) : dialect.createUniqueIndex(name, field));
}

} // namespace SchemaOperations
