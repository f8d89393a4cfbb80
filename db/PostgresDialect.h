/*
 * Declares the PostgreSQL SqlDialect: the hooks through which the shared database code obtains the
 * driver name, engine-specific SQL text and input conversion for this engine. The inline hooks fix
 * the driver as QPSQL, say that running another statement ends a forward-only result, and shape
 * text searches; every other hook is declared here for definition outside this header.
 */
#pragma once

#include "SqlDialect.h"

// PostgreSQL for many clients on one server. Booleans are smallint 0/1 so the
// system's "是否可见=1" tests read the same on every engine.
class PostgresDialect : public SqlDialect {
public:
    PostgresDialect();
    Backend backend() const override { return Backend::Postgres; }
    QString qtDriver() const override { return QStringLiteral("QPSQL"); }
    // The driver reads a forward-only result row by row; another statement ends it.
    bool cursorEndsOnOtherStatements() const override { return true; }
    // The cast to text lets LIKE patterns run on numeric and date columns as well, turning qty
    // into qty::text.
    QString likeColumn(const QString& column) const override { return column + QStringLiteral("::text"); }
    // The pattern argument is ignored: every search uses ilike, so matching on this engine ignores
    // letter case whatever the pattern is.
    QString likeKeyword(const QString&) const override { return QStringLiteral("ilike"); }
    QString selectTop(const QString& statement) const override;
    QString listTablesLike(const QString& pattern) const override;
    QString tableExistsQuery() const override;
    QString columnLine(const FieldDef& def) const override;
    QStringList dataTableIndexes(const QString& name) const override;
    InputValue convertInput(FieldType type, const QString& text) const override;
    QString roundedSum(const QString& column) const override;
    QString descendingNullsLast(const QString& column) const override;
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
