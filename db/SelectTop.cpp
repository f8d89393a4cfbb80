/*
 * Rewrites a leading TOP into a trailing LIMIT with one case-insensitive regular expression, for
 * example "select top 10 * from t;" becomes "select * from t limit 10".
 */
#include "SelectTop.h"

#include <QRegularExpression>

namespace SelectTop {

QString toLimit(const QString& statement)
{
    static const QRegularExpression re(QStringLiteral("^(\\s*select)\\s+top\\s+(\\d+)\\s"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(statement);
    if (!m.hasMatch())
        return statement;
    QString rest = statement.mid(m.capturedEnd(0));
    // Trailing line breaks, blanks and semicolons are cut so that LIMIT lands inside the
    // statement, not after its terminator.
    while (rest.endsWith('\n') || rest.endsWith('\r') || rest.endsWith(' ') || rest.endsWith(';'))
        rest.chop(1);
    return m.captured(1) + ' ' + rest + QStringLiteral(" limit ") + m.captured(2);
}

} // namespace SelectTop
