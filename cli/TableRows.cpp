/*
 * Builds the command line's view of one table. read resolves a caption to its Bd_ data table and
 * confirms that both it and its Bsys_ definitions exist. It then collects 编号 plus the visible
 * fields with their types, and builds an all-rows statement. select replaces that statement with
 * one narrowed by an optional Like on a known column and an optional 创建日期 range, always newest
 * first. read must run first, because select checks the field against columns.
 */
#include "TableRows.h"

#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "editor/EditorStatement.h"
#include "platform/TextUtil.h"
#include "summaries/conditions/TimeRange.h"
#include "tabledesign/SchemaOperations.h"

TableRows TableRows::read(const QString& connection, const SqlDialect& dialect, const QString& caption)
{
    TableRows t;
    t.caption = caption.trimmed();
    // The caption is put into statements as text, so only plain identifiers are let through.
    if (!TextUtil::isPlainIdentifier(t.caption, false))
        throw DbError(QStringLiteral("表格名称“%1”不能用于语句").arg(t.caption));
    t.table = QStringLiteral("Bd_") + t.caption;
    if (!SchemaOperations::tableExists(connection, dialect, t.table)
        || !SchemaOperations::tableExists(connection, dialect, QStringLiteral("Bsys_") + t.caption))
        throw DbError(QStringLiteral("表格 %1 不存在").arg(t.caption));
    t.columns << QStringLiteral("编号");
    // 编号 is typed Int directly; each visible field's type comes from FieldTypes::match of its
    // declared type.
    t.types.insert(QStringLiteral("编号"), FieldType::Int);
    for (const EditorStatement::VisibleField& f : EditorStatement::readVisibleFields(connection, QStringLiteral("Bsys_") + t.caption)) {
        t.columns << f.name;
        t.types.insert(f.name, FieldTypes::match(f.type));
    }
    t.statement = EditorStatement::allRows(t.columns.join(QLatin1Char(',')), t.table);
    return t;
}

QString TableRows::select(const SqlDialect& dialect, const QString& likeField, const QString& likeValue,
                          const QDateTime& from, const QDateTime& to)
{
    QStringList conditions;
    if (!likeField.isEmpty()) {
        // On an unknown field, statement is left as it was, and the reason lists the usable
        // columns.
        if (!columns.contains(likeField))
            return QStringLiteral("表格 %1 没有字段 %2（可用的字段：%3）").arg(caption, likeField, columns.join(QLatin1Char(',')));
        // A value already holding % or _ is used as the caller's own pattern; otherwise it is
        // wrapped, so 张 becomes %张%.
        const bool pattern = likeValue.contains(QLatin1Char('%')) || likeValue.contains(QLatin1Char('_'));
        const QString value = pattern ? likeValue : QStringLiteral("%") + likeValue + QStringLiteral("%");
        conditions << dialect.likeColumn(likeField) + QLatin1Char(' ') + dialect.likeKeyword(QStringLiteral("Like"))
                          + QLatin1Char(' ') + TextUtil::sqlLiteral(value);
    }
    // The range applies only when both ends are valid; a single end is ignored.
    if (from.isValid() && to.isValid()) {
        const QString range = TimeRange::condition(dialect, QStringLiteral("创建日期"), from.date(), from.time(), to.date(), to.time());
        if (!range.isEmpty())
            conditions << range.trimmed();
    }
    QString s = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + table;
    if (!conditions.isEmpty())
        s += QStringLiteral(" Where ") + conditions.join(QStringLiteral(" and "));
    statement = s + QStringLiteral(" ORDER BY 创建日期 DESC");
    return {};
}
