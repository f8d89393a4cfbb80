// Unique constraint and unique index on one column of a data table.
#include "SqlDialect.h"
#include "SqlServerDialect.h"
#include "SqliteDialect.h"

// The system's texts write the data table "BD_" here; it is spelt "Bd_" as
// everywhere else, since it was created so and the names may match by case.

QStringList SqlDialect::addUniqueConstraint(const QString& name, const QString& field) const
{
    return {QStringLiteral(" ALTER TABLE  Bd_") + name,
            QStringLiteral(" ADD CONSTRAINT ") + objectName(name + '_' + field) + QStringLiteral(" UNIQUE(") + field + ')'};
}

QStringList SqlDialect::createUniqueIndex(const QString& name, const QString& field) const
{
    return {QStringLiteral(" CREATE UNIQUE INDEX  ") + objectName(name + '_' + field),
            QStringLiteral(" ON Bd_") + name + '(' + field + ')'};
}

QStringList SqlServerDialect::addUniqueConstraint(const QString& name, const QString& field) const
{
    return {QStringLiteral(" ALTER TABLE  Bd_") + name,
            QStringLiteral(" ADD CONSTRAINT ") + objectName(name + '_' + field) + QStringLiteral(" UNIQUE NONCLUSTERED(")
                + field + ')'};
}

QStringList SqliteDialect::addUniqueConstraint(const QString& name, const QString& field) const
{
    return createUniqueIndex(name, field);
}
