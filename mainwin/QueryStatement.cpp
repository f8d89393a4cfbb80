/*
 * Builds the query command's statement lines from the editor's inputs. The table and every field
 * name must pass TextUtil::isPlainIdentifier, or the result is refused with only an error. Each
 * non-empty edit becomes an "in" list of dialect literals, joined by the relation, and the time
 * range is then added with "and". The lines are select, condition, totals row, the same condition
 * again, and order. A value the dialect cannot compare keeps its error text, but the statement is
 * still built.
 */
#include "QueryStatement.h"

#include "db/SqlDialect.h"
#include "platform/TextUtil.h"

namespace QueryStatement {

namespace {

// Exact match on the upper-cased text: "int" counts, but "INTEGER" or "FLOAT(8)" do not, and their
// totals column becomes Null.
bool isNumeric(const QString& storedType)
{
    const QString t = storedType.toUpper();
    return t == QStringLiteral("INT") || t == QStringLiteral("FLOAT");
}

QString refusedName(const QString& name)
{
    return QStringLiteral("“%1”不是可以查询的表名或字段名").arg(name);
}

} // namespace

Result build(const Input& in, const SqlDialect& dialect)
{
    Result r;
    if (!TextUtil::isPlainIdentifier(in.table, true)) {
        r.refused = true;
        r.error = refusedName(in.table);
        return r;
    }
    for (const QString& name : in.fieldNames) {
        if (!TextUtil::isPlainIdentifier(name, false)) {
            r.refused = true;
            r.error = refusedName(name);
            return r;
        }
    }

    // One "in" list per non-empty edit; the values split at commas.
    int joined = 0;
    for (const Edit& e : in.edits) {
        const QString v = e.text.trimmed();
        if (v.isEmpty())
            continue;
        if (!TextUtil::isPlainIdentifier(e.field, false)) {
            r.refused = true;
            r.error = refusedName(e.field);
            return r;
        }
        QStringList literals;
        for (const QString& item : v.split(QLatin1Char(','))) {
            QString error;
            literals << dialect.comparisonLiteral(e.type, item, &error);
            // Only the first literal error is kept; later items are still added to the list.
            if (!error.isEmpty() && r.error.isEmpty())
                r.error = error;
        }
        r.condition += (r.condition.isEmpty() ? QStringLiteral(" where  (") : in.relation + QStringLiteral(" ("))
                       + e.field + QStringLiteral(" in (") + literals.join(QLatin1Char(',')) + QStringLiteral("))");
        ++joined;
    }

    // The leading 0 fills the 编号 column of the union, so the totals row has key 0. Numeric sums
    // keep the field name as their alias.
    QString totals = QStringLiteral("union Select 0");
    for (int k = 0; k < in.fieldNames.size(); ++k) {
        const QString& name = in.fieldNames.at(k);
        totals += isNumeric(in.fieldTypes.value(k)) ? QStringLiteral(",sum(") + name + QStringLiteral(") as ") + name
                                                     : QStringLiteral(",Null");
    }
    totals += QStringLiteral(" from ") + in.table;

    // The time range is always joined with "and", and restricts every row the
    // edit conditions select: conditions joined by "or" are put in parentheses
    // first, since "and" binds before "or".
    if (!in.timeCondition.isEmpty()) {
        if (r.condition.isEmpty()) {
            r.condition = QStringLiteral("where ") + in.timeCondition;
        } else {
            // Parentheses are needed only with two or more edit conditions joined by something
            // other than "and".
            if (joined > 1 && in.relation.trimmed().compare(QStringLiteral("and"), Qt::CaseInsensitive) != 0) {
                const QString lead = QStringLiteral(" where  ");
                // Example: " where  (A in (..)) or (B in (..))" becomes " where  ((A in (..)) or
                // (B in (..)))" before " and " and the time range are appended.
                r.condition = lead + '(' + r.condition.mid(lead.size()) + ')';
            }
            r.condition += QStringLiteral(" and ") + in.timeCondition;
        }
    }

    r.lines = QStringList{QStringLiteral("select  ") + in.columnList + QStringLiteral(" from  ") + in.table, r.condition,
                          totals, r.condition, QStringLiteral("order by  编号  desc")};
    return r;
}

} // namespace QueryStatement
