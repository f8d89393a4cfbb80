#pragma once

#include "Backend.h"
#include "FieldDef.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// The result of turning a typed-in text into what the engine stores for a field.
struct InputValue {
    bool ok = true;
    QVariant value;      // what to bind
    QString error;       // why the text cannot go into the field
};

// Everything in SQL that differs between the engines. The SQL Server dialect
// reproduces the system's own statement texts character for character; the
// others give the equivalent statements of their engine. Statements are lists
// of lines, joined with CR LF when they are sent.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    virtual Backend backend() const = 0;
    virtual QString qtDriver() const = 0;

    // A "select top N ..." statement written in the system's form, as this engine takes it.
    virtual QString selectTop(const QString& statement) const = 0;

    // The four-line drop-if-exists for prefix + name (prefix "Bsys_" or "Bd_").
    virtual QStringList dropTableIfExists(const QString& prefix, const QString& name) const = 0;
    // Lists tables whose name matches a LIKE pattern; one column "Name".
    virtual QString listTablesLike(const QString& pattern) const = 0;
    // One row (column "Name") when the table exists; the table name is the parameter :A.
    virtual QString tableExistsQuery() const = 0;

    // The ten-line create of an empty field definition table.
    virtual QStringList createDefinitionTable(const QString& name) const = 0;
    // The create of data table Bd_<name> from its definitions, and what follows
    // it (the index on 创建日期).
    QStringList createDataTable(const QString& name, const QList<FieldDef>& defs) const;
    virtual QStringList dataTableIndexes(const QString& name) const;
    // The column line of one definition; empty when the type is none of the six.
    virtual QString columnLine(const FieldDef& def) const = 0;

    // Whether the engine's driver ends an open cursor when another statement
    // runs on the same connection (grids then read through a connection of their own).
    virtual bool cursorEndsOnOtherStatements() const { return false; }

    // The two halves of the system's "column like pattern", so that the match
    // works as on SQL Server: without regard to letter case, and on
    // columns of any type (compared as text).
    virtual QString likeColumn(const QString& column) const { return column; }
    virtual QString likeKeyword(const QString& keyword) const { return keyword; }

    // "select count(*)" over any select statement.
    virtual QString countOf(const QString& select) const;

    // The unique constraint and the unique index the table designer puts on
    // one column of Bd_<name>; both are named <name>_<field>, so only one of
    // them can exist for a column. Name and field are checked identifiers.
    virtual QStringList addUniqueConstraint(const QString& name, const QString& field) const;
    virtual QStringList createUniqueIndex(const QString& name, const QString& field) const;

    // A column's sum rounded to two decimals, "round(sum(<column>),2)".
    virtual QString roundedSum(const QString& column) const;
    // An ORDER BY item: the column descending, NULL after every value.
    virtual QString descendingNullsLast(const QString& column) const;

    // Turns a text typed by a user into the value bound for a field of this type.
    virtual InputValue convertInput(FieldType type, const QString& text) const = 0;
    // The SQL literal a typed text is compared as against a field of this type
    // (query by example). SQL Server takes the quoted text and converts it
    // itself; engines that do not convert get the stored form (convertInput)
    // quoted. Where the engine could not take the text, `error` says why and
    // the quoted text is returned.
    virtual QString comparisonLiteral(FieldType type, const QString& text, QString* error = nullptr) const;

    // Backup, restore and shrink of the whole database: the statement texts
    // where the engine has them (empty where the work is done outside SQL).
    virtual QString backupStatement(const QString& database, const QString& file) const = 0;
    virtual QString shrinkStatement(const QString& database) const = 0;

    // Backup, restore and shrink on an open connection; `database` is the
    // stored database name (DatabaseName). Each throws DbError with what failed.
    //  - backupDatabase writes a full backup to the file and reads it back: it
    //    must open and hold the system's tables. A failed backup leaves a file
    //    already at that path as it was, where the engine writes it locally.
    //  - restoreDatabase replaces the database with the backup; a file that is
    //    not a backup of this system's database changes nothing.
    virtual void backupDatabase(const QString& connection, const QString& database, const QString& file) const = 0;
    virtual void restoreDatabase(const QString& connection, const QString& database, const QString& file) const = 0;
    virtual void shrinkDatabase(const QString& connection, const QString& database) const;

    // Deletes every row of a table (identity counters stay).
    virtual QString deleteAllRows(const QString& table) const;

    // The tables every database of the system holds; a backup without them
    // is not a backup of the system.
    static const QStringList& systemTables();

protected:
    virtual QString createDataTableHead(const QString& name) const = 0;
    virtual QString keyLine() const = 0;
    virtual QStringList stampLines() const = 0;
    virtual QString createDataTableTail() const { return {}; }
};

std::unique_ptr<SqlDialect> makeDialect(Backend backend);
