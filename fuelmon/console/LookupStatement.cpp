/*
 * Maps each lookup kind to its word-list table and name column, and builds the select that finds a
 * typed code in either the short code or the name. The dialect supplies the pattern's literal
 * form, the like keyword and the column form, so the text suits the engine in use.
 */
#include "fuelmon/console/LookupStatement.h"

#include "db/SqlDialect.h"
#include "platform/TextUtil.h"

namespace fuelmon {

LookupTable LookupTableOf(LookupKind kind)
{
    switch (kind) {
    case LookupKind::Customer:
        return {QStringLiteral("Bd_客户名称"), QStringLiteral("客户名称")};
    case LookupKind::Product:
        return {QStringLiteral("Bd_品名设置"), QStringLiteral("品名")};
    case LookupKind::Mode:
        return {QStringLiteral("Bd_模式设置"), QStringLiteral("模式")};
    }
    // A value outside the three enumerators gives an empty table and an empty column.
    return {};
}

QString LookupStatement(LookupKind kind, const QString& code, const SqlDialect& dialect)
{
    const LookupTable t = LookupTableOf(kind);
    // One literal serves both conditions. For example, code "zsh" becomes the pattern %zsh%, which
    // is matched against 简码 or against the name column.
    const QString pattern = dialect.textLiteral(QLatin1Char('%') + code + QLatin1Char('%'));
    const QString like = dialect.likeKeyword(QStringLiteral("like"));
    return QStringLiteral("Select  ") + t.nameColumn + QStringLiteral(",简码  From   ") + t.table
           + QStringLiteral("   Where  ") + dialect.likeColumn(QStringLiteral("简码")) + QStringLiteral("  ") + like
           + QStringLiteral("  ") + pattern + QStringLiteral(" or  ") + dialect.likeColumn(t.nameColumn)
           + QStringLiteral("  ") + like + ' ' + pattern;
}

} // namespace fuelmon
