#pragma once

#include "SqlDialect.h"

// The embedded default: data tables are STRICT tables, so a value of the wrong
// type is refused as SQL Server would refuse it.
class SqliteDialect : public SqlDialect {
public:
    SqliteDialect();
    Backend backend() const override { return Backend::Sqlite; }
    QString qtDriver() const override { return QStringLiteral("QSQLITE"); }
    QString selectTop(const QString& statement) const override;
    QString listTablesLike(const QString& pattern) const override;
    QString tableExistsQuery() const override;
    QString columnLine(const FieldDef& def) const override;
    InputValue convertInput(FieldType type, const QString& text) const override;
    // The engine adds no constraint to an existing table: a unique index stands in.
    QStringList addUniqueConstraint(const QString& name, const QString& field) const override;
    QString backupStatement(const QString& database, const QString& file) const override;
    QString shrinkStatement(const QString& database) const override;
    // The rebuild that keeps the rows (DialectRebuild.cpp).
    QString rowAsJson(const QStringList& columns) const override;
    JournalKeep keepJournalRows(const QString& table, const QStringList& columns, const QString& condition,
                                const QString& journalRows) const override;
    QList<QStringList> putBackJournalRows(const QString& table, const QStringList& columns,
                                          const QString& journalRows, int pieces) const override;
    QString lockedRow(const QString& table, const QStringList& columns) const override;
    QString insertLock(const QString& table) const override;
    QList<QStringList> restoreJournalValues(const QString& table, const QStringList& columns,
                                            const QString& journalRows, int pieces) const override;
    QString storedColumnsQuery() const override;
    QList<QStringList> holdRows(const QString& table) const override;
    QList<QStringList> putBackRows(const QString& table, const QStringList& columns,
                                   const QStringList& values) const override;
    QList<QStringList> dropHeldRows() const override;
    QString convertedValue(StoredKind from, const FieldDef& to, const QString& column) const override;
};
