#pragma once

#include "SqlDialect.h"

// SQL Server through ODBC: the system's own T-SQL texts.
class SqlServerDialect : public SqlDialect {
public:
    SqlServerDialect();
    Backend backend() const override { return Backend::SqlServer; }
    QString qtDriver() const override { return QStringLiteral("QODBC"); }
    QString selectTop(const QString& statement) const override { return statement; }
    // Without multiple active result sets the driver refuses every other
    // statement while a result still has unread rows.
    bool cursorEndsOnOtherStatements() const override { return true; }
    // N'…' where the text holds a character beyond ASCII: it keeps its
    // characters whatever the database's code page.
    QString textLiteral(const QString& text) const override;
    // 'yyyy-MM-ddTHH:mm:ss', which no session language reads as year-day-month.
    QString dateTimeLiteral(const QDateTime& moment) const override;
    // In brackets where it begins with a digit; names beyond 128 characters are shortened.
    QString objectName(const QString& name) const override;
    QStringList dropTableIfExists(const QString& prefix, const QString& name) const override;
    QString listTablesLike(const QString& pattern) const override;
    QString tableExistsQuery() const override;
    QString columnLine(const FieldDef& def) const override;
    QString windowClause(int rows, int offset, bool ordered) const override;
    bool summaryTotalFromGroups() const override { return false; }
    QStringList addUniqueConstraint(const QString& name, const QString& field) const override;
    InputValue convertInput(FieldType type, const QString& text) const override;
    QString comparisonLiteral(FieldType type, const QString& text, QString* error = nullptr) const override;
    QString backupStatement(const QString& database, const QString& file) const override;
    QString shrinkStatement(const QString& database) const override;
    // The restore, run from master so that this connection does not hold the
    // database. It replaces the database as it is, without asking for a backup
    // of the log tail first (a database in full recovery would otherwise refuse).
    QString restoreStatement(const QString& database, const QString& file) const;
    // Reads a backup file's header (one row per backup set, column DatabaseName).
    QString backupHeaderStatement(const QString& file) const;
    // Reads a backup file to its end and checks it, without restoring anything.
    QString verifyBackupStatement(const QString& file) const;
    // The server's check of the database's pages and tables (errors only).
    QString checkDatabaseStatement(const QString& database) const;
    // The sessions other than this one on the current database (column n).
    QString otherSessionsStatement() const;
    QString deleteAllRows(const QString& table) const override;
    // The rebuild that keeps the rows (DialectRebuild.cpp).
    QString rowAsJson(const QStringList& columns) const override;
    int journalPieceLength() const override;
    JournalKeep keepJournalRows(const QString& table, const QStringList& columns, const QString& condition,
                                const QString& journalRows) const override;
    QList<QStringList> putBackJournalRows(const QString& table, const QStringList& columns,
                                          const QString& journalRows, int pieces) const override;
    QString lockedRow(const QString& table, const QStringList& columns) const override;
    QString insertLock(const QString& table) const override;
    QString addColumn(const QString& table, const FieldDef& def) const override;
    QList<QStringList> restoreJournalValues(const QString& table, const QStringList& columns,
                                            const QString& journalRows, int pieces) const override;
    QString storedColumnsQuery() const override;
    QList<QStringList> holdRows(const QString& table) const override;
    QList<QStringList> putBackRows(const QString& table, const QStringList& columns,
                                   const QStringList& values) const override;
    QList<QStringList> dropHeldRows() const override;
    QString convertedValue(StoredKind from, const FieldDef& to, const QString& column) const override;
    QString trimmed(const QString& column) const override;
};
