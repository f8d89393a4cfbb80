/*
 * Keeps the designer's six type spellings in one static list and maps a stored type text onto
 * FieldType by exact comparison after upper-casing, which FieldDef::kind calls each time.
 */
#include "FieldDef.h"

#include <QStringList>

namespace FieldTypes {

const QStringList& designerNames()
{
    static const QStringList names{QStringLiteral("VarChar"), QStringLiteral("Boolean"), QStringLiteral("Int"),
                                   QStringLiteral("Float"), QStringLiteral("DateTime"), QStringLiteral("Image")};
    return names;
}

// " Int" with a space or "INTEGER" gives Unknown.
FieldType match(const QString& storedType)
{
    // Compared in this order, as the schema rules do.
    const QString t = storedType.toUpper();
    if (t == QLatin1String("VARCHAR")) return FieldType::VarChar;
    if (t == QLatin1String("IMAGE")) return FieldType::Image;
    if (t == QLatin1String("BOOLEAN")) return FieldType::Boolean;
    if (t == QLatin1String("INT")) return FieldType::Int;
    if (t == QLatin1String("FLOAT")) return FieldType::Float;
    if (t == QLatin1String("DATETIME")) return FieldType::DateTime;
    return FieldType::Unknown;
}

} // namespace FieldTypes
