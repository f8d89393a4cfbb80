/*
 * Builds the record editor's SQL text and reads the field definitions it is built from.
 * readVisibleFields queries the definition table and turns each row into a VisibleField, refusing
 * any field name that could not be joined into a column list. newestRows, oneRow and allRows join
 * table and column names into statements as plain text, so callers check those names beforehand,
 * as LoadEditor does with checkTableName. The dialect's selectTop turns the "top" form into what
 * the engine takes.
 */
#include "EditorStatement.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "db/SqlDialect.h"
#include "platform/TextUtil.h"

namespace EditorStatement {

QList<VisibleField> readVisibleFields(const QString& connection, const QString& defTable)
{
    Query ADOQuery2(connection);
    // defTable is joined in as text; LoadEditor has passed it through checkTableName before this
    // call.
    ADOQuery2.setSql(QStringLiteral("Select  *  from  ") + defTable + QStringLiteral(" Where  是否可见=1  order  by  编号"));
    ADOQuery2.open();
    QList<VisibleField> fields;
    // The isEmpty test keeps an empty result from being read as a row.
    for (ADOQuery2.first(); !ADOQuery2.isEmpty() && !ADOQuery2.eof(); ADOQuery2.next()) {
        const QString name = ADOQuery2.text(QStringLiteral("字段名称")).trimmed();
        // Each name goes into ColumnList and the filter's Where clause, so one bad name stops the
        // whole load.
        if (!TextUtil::isPlainIdentifier(name, false))
            throw DbError(QStringLiteral("字段名称“%1”不能用于查询").arg(name));
        VisibleField f;
        f.name = name;
        f.type = ADOQuery2.text(QStringLiteral("字段类型")).trimmed();
        f.chineseInput = ADOQuery2.value(QStringLiteral("是否汉字输入")).toBool();
        const QVariant allowNull = ADOQuery2.value(QStringLiteral("允许为空"));
        // A NULL 允许为空 counts as allowed, so a missing flag never makes a field required.
        f.allowNull = allowNull.isNull() || allowNull.toBool();
        f.width = ADOQuery2.text(QStringLiteral("字段宽度")).trimmed();
        fields.append(f);
    }
    return fields;
}

QString newestRows(const SqlDialect& dialect, const QString& columnList, const QString& table,
                   const QString& recentCount)
{
    const QString recent = recentCount.trimmed();
    bool isCount = false;
    // toUInt refuses negatives, decimals, empty text and values beyond unsigned range; a leading
    // '+' is refused as well. Example: " 50 " is trimmed to "50" and gives "SELECT  top 50 编号,…
    // ORDER  BY 创建日期 DESC" before selectTop.
    recent.toUInt(&isCount);
    if (!isCount || recent.startsWith(QLatin1Char('+')))
        throw DbError(QStringLiteral("预显示行数“%1”不是一个整数，请在系统设置中修改").arg(recent));
    return dialect.selectTop(QStringLiteral("SELECT  top ") + recent + QStringLiteral(" ") + columnList
                             + QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER  BY 创建日期 DESC"));
}

QString oneRow(const SqlDialect& dialect, const QString& table, qlonglong key)
{
    // The key is a number, so it is written into the statement without quotes.
    return dialect.selectTop(Query::joinLines(
        {QStringLiteral("select top 1  * from  ") + table, QStringLiteral("where  编号=") + QString::number(key)}));
}

QString allRows(const QString& columnList, const QString& table)
{
    return QStringLiteral("SELECT ") + columnList + QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER BY 创建日期 DESC");
}

} // namespace EditorStatement
