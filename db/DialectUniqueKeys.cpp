// Unique constraint and unique index on one column of a data table.
#include "SqlDialect.h"
#include "SqlServerDialect.h"
#include "SqliteDialect.h"

QStringList SqlDialect::addUniqueConstraint(const QString& name, const QString& field) const
{
    return {QStringLiteral(" ALTER TABLE  BD_") + name,
            QStringLiteral(" ADD CONSTRAINT ") + name + '_' + field + QStringLiteral(" UNIQUE(") + field + ')'};
}

QStringList SqlDialect::createUniqueIndex(const QString& name, const QString& field) const
{
    return {QStringLiteral(" CREATE UNIQUE INDEX  ") + name + '_' + field,
            QStringLiteral(" ON BD_") + name + '(' + field + ')'};
}

QStringList SqlServerDialect::addUniqueConstraint(const QString& name, const QString& field) const
{
    return {QStringLiteral(" ALTER TABLE  BD_") + name,
            QStringLiteral(" ADD CONSTRAINT ") + name + '_' + field + QStringLiteral(" UNIQUE NONCLUSTERED(") + field + ')'};
}

QStringList SqliteDialect::addUniqueConstraint(const QString& name, const QString& field) const
{
    return createUniqueIndex(name, field);
}
