#pragma once

#include "SqlDialect.h"

// SQL Server through ODBC: the system's own T-SQL texts.
class SqlServerDialect : public SqlDialect {
public:
    Backend backend() const override { return Backend::SqlServer; }
    QString qtDriver() const override { return QStringLiteral("QODBC"); }
    QString selectTop(const QString& statement) const override { return statement; }
    QStringList dropTableIfExists(const QString& prefix, const QString& name) const override;
    QString listTablesLike(const QString& pattern) const override;
    QString tableExistsQuery() const override;
    QStringList createDefinitionTable(const QString& name) const override;
    QString columnLine(const FieldDef& def) const override;
    QString countOf(const QString& select) const override;
    InputValue convertInput(FieldType type, const QString& text) const override;
    QString backupStatement(const QString& database, const QString& file) const override;
    QString shrinkStatement(const QString& database) const override;

protected:
    QString createDataTableHead(const QString& name) const override;
    QString keyLine() const override;
    QStringList stampLines() const override;
};
