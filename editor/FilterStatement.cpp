/*
 * Builds the select the filter bar runs. build trims its inputs, maps 约等于 to Like and checks the
 * field and operator. If any part is missing, unknown or refused it returns the unfiltered select,
 * newest first. Only the value becomes a literal, written by the dialect when one is given.
 */
#include "FilterStatement.h"

#include "db/SqlDialect.h"
#include "platform/TextUtil.h"

namespace FilterStatement {

const QStringList& operators()
{
    static const QStringList ops{QStringLiteral("="),  QStringLiteral(">"),  QStringLiteral(">="), QStringLiteral("<"),
                                 QStringLiteral("<="), QStringLiteral("<>"), QStringLiteral("约等于")};
    return ops;
}

QString build(const QString& columnList, const QString& table, const QString& fieldText, const QString& opText,
              const QString& valueText, const SqlDialect* dialect)
{
    const QString field = fieldText.trimmed();
    QString op = opText.trimmed();
    const QString value = valueText.trimmed();
    // 约等于 becomes Like before the check, so it counts as a known operator; a Like typed in any
    // case is accepted too.
    if (op == QStringLiteral("约等于"))
        op = QStringLiteral("Like");
    const bool like = op.compare(QStringLiteral("Like"), Qt::CaseInsensitive) == 0;
    const QString wrap = like ? QStringLiteral("%") : QString();
    // Example: field 姓名, operator 约等于, value 张 gives "Where 姓名 Like" followed by the literal of
    // %张%. A dialect may rewrite the column and keyword for Like.
    const bool knownOp = like || (operators().contains(op) && op != QStringLiteral("约等于"));
    // 全部显示 is the combo's first entry, added by Timer1Timer, and means no filter.
    if (field != QStringLiteral("全部显示") && !field.isEmpty() && !op.isEmpty() && !value.isEmpty() && knownOp
        && TextUtil::isPlainIdentifier(field, false))
        return QStringLiteral("SELECT  ") + columnList + QStringLiteral("  FROM  ") + table + QStringLiteral(" Where ")
               + (like && dialect ? dialect->likeColumn(field) : field) + ' '
               + (like && dialect ? dialect->likeKeyword(op) : op) + ' '
               + (dialect ? dialect->textLiteral(wrap + value + wrap) : TextUtil::sqlLiteral(wrap + value + wrap))
               + QStringLiteral(" ORDER BY 创建日期 DESC");
    return QStringLiteral("SELECT  ") + columnList + QStringLiteral("  FROM  ") + table
           + QStringLiteral(" ORDER  BY  创建日期 DESC");
}

} // namespace FilterStatement
