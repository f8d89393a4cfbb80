#pragma once

#include "SqlDialect.h"

// The embedded default: data tables are STRICT tables, so a value of the wrong
// type is refused as SQL Server would refuse it.
class SqliteDialect : public SqlDialect {
public:
    Backend backend() const override { return Backend::Sqlite; }
    QString qtDriver() const override { return QStringLiteral("QSQLITE"); }
    QString selectTop(const QString& statement) const override;
    QStringList dropTableIfExists(const QString& prefix, const QString& name) const override;
    QString listTablesLike(const QString& pattern) const override;
    QString tableExistsQuery() const override;
    QStringList createDefinitionTable(const QString& name) const override;
    QString columnLine(const FieldDef& def) const override;
    InputValue convertInput(FieldType type, const QString& text) const override;
    // The engine adds no constraint to an existing table: a unique index stands in.
    QStringList addUniqueConstraint(const QString& name, const QString& field) const override;
    QString backupStatement(const QString& database, const QString& file) const override;
    QString shrinkStatement(const QString& database) const override;
    void backupDatabase(const QString& connection, const QString& database, const QString& file) const override;
    void restoreDatabase(const QString& connection, const QString& database, const QString& file) const override;

protected:
    QString createDataTableHead(const QString& name) const override;
    QString keyLine() const override;
    QStringList stampLines() const override;
    QString createDataTableTail() const override { return QStringLiteral(" STRICT"); }
};
