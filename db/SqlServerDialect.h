#pragma once

#include "SqlDialect.h"

// SQL Server through ODBC: the system's own T-SQL texts.
class SqlServerDialect : public SqlDialect {
public:
    SqlServerDialect();
    Backend backend() const override { return Backend::SqlServer; }
    QString qtDriver() const override { return QStringLiteral("QODBC"); }
    QString selectTop(const QString& statement) const override { return statement; }
    QStringList dropTableIfExists(const QString& prefix, const QString& name) const override;
    QString listTablesLike(const QString& pattern) const override;
    QString tableExistsQuery() const override;
    QString columnLine(const FieldDef& def) const override;
    QString countOf(const QString& select) const override;
    QStringList addUniqueConstraint(const QString& name, const QString& field) const override;
    InputValue convertInput(FieldType type, const QString& text) const override;
    QString comparisonLiteral(FieldType type, const QString& text, QString* error = nullptr) const override;
    QString backupStatement(const QString& database, const QString& file) const override;
    QString shrinkStatement(const QString& database) const override;
    // The restore, run from master so that this connection does not hold the database.
    QString restoreStatement(const QString& database, const QString& file) const;
    // Reads a backup file's header (one row per backup set, column DatabaseName).
    QString backupHeaderStatement(const QString& file) const;
    QString deleteAllRows(const QString& table) const override;
};
