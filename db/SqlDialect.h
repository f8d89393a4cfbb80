#pragma once

#include "Backend.h"
#include "FieldDef.h"

#include <QDateTime>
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

// How an engine stores the values of a column, read from the type name its
// catalog gives.
enum class StoredKind { Text, Integer, Real, DateTime, Bit };

// The words in which the engines' statements differ where the statements
// have the same shape.
struct DialectWords {
    QString ordinalType;        // 编号 of a definition table
    QString flagType;           // the Boolean columns of a definition table
    QString keyLine;            // the identity key, first line of a data table's columns
    QStringList stampLines;     // 创建日期 and 修改日期, the last lines of a data table
    QString dataTableTail;      // after the closing parenthesis of a data table
};

// Everything in SQL that differs between the engines. The SQL Server dialect
// reproduces the system's own statement texts character for character; the
// others give the equivalent statements of their engine. Statements are lists
// of lines, joined with CR LF when they are sent.
class SqlDialect {
public:
    explicit SqlDialect(DialectWords words) : m_words(std::move(words)) {}
    virtual ~SqlDialect() = default;

    const DialectWords& words() const { return m_words; }

    virtual Backend backend() const = 0;
    virtual QString qtDriver() const = 0;

    // A "select top N ..." statement written in the system's form, as this engine takes it.
    virtual QString selectTop(const QString& statement) const = 0;

    // The drop-if-exists for prefix + name (prefix "Bsys_" or "Bd_").
    virtual QStringList dropTableIfExists(const QString& prefix, const QString& name) const;
    // Lists tables whose name matches a LIKE pattern; one column "Name".
    virtual QString listTablesLike(const QString& pattern) const = 0;
    // One row (column "Name") when the table exists; the table name is the parameter :A.
    virtual QString tableExistsQuery() const = 0;

    // The ten-line create of an empty field definition table.
    QStringList createDefinitionTable(const QString& name) const;
    // The create of data table Bd_<name> from its definitions, and what follows
    // it (the index on 创建日期).
    QStringList createDataTable(const QString& name, const QList<FieldDef>& defs) const;
    virtual QStringList dataTableIndexes(const QString& name) const;
    // The column line of one definition; empty when the type is none of the six.
    virtual QString columnLine(const FieldDef& def) const = 0;
    // Adds a column of this definition to a data table.
    virtual QString addColumn(const QString& table, const FieldDef& def) const;

    // Whether the engine's driver ends an open cursor when another statement
    // runs on the same connection (grids then read through a connection of their own).
    virtual bool cursorEndsOnOtherStatements() const { return false; }

    // The two halves of the system's "column like pattern", so that the match
    // works as on SQL Server: without regard to letter case, and on
    // columns of any type (compared as text).
    virtual QString likeColumn(const QString& column) const { return column; }
    virtual QString likeKeyword(const QString& keyword) const { return keyword; }

    // "select count(*)" over any select statement; its trailing ORDER BY is
    // left out (counting needs no order) unless a TOP or LIMIT picks the rows.
    virtual QString countOf(const QString& select) const;
    // The end of a statement that keeps `rows` rows after skipping `offset`,
    // written after its ORDER BY (`ordered` false: the statement has none).
    virtual QString windowClause(int rows, int offset, bool ordered = true) const;

    // The unique constraint and the unique index the table designer puts on
    // one column of Bd_<name>; both are named <name>_<field>, so only one of
    // them can exist for a column. Name and field are checked identifiers.
    virtual QStringList addUniqueConstraint(const QString& name, const QString& field) const;
    virtual QStringList createUniqueIndex(const QString& name, const QString& field) const;

    // A column's sum rounded to two decimals, "round(sum(<column>),2)".
    virtual QString roundedSum(const QString& column) const;
    // Whether the summary's total row is summed from its groups (the table is
    // read once) rather than by a second grouped select of its own (the
    // system's text, kept where the engine is SQL Server).
    virtual bool summaryTotalFromGroups() const { return true; }
    // An ORDER BY item: the column descending, NULL after every value.
    virtual QString descendingNullsLast(const QString& column) const;

    // A text as a string literal of this engine.
    virtual QString textLiteral(const QString& text) const;
    // A moment as a literal that the engine reads the same under every
    // session setting (language, date order).
    virtual QString dateTimeLiteral(const QDateTime& moment) const;
    // The name of an object the system names itself (a unique constraint or
    // index named <table>_<field>), written as the engine takes it: quoted
    // where it begins with a digit, and no longer than the engine allows.
    virtual QString objectName(const QString& name) const;

    // Turns a text typed by a user into the value bound for a field of this type.
    virtual InputValue convertInput(FieldType type, const QString& text) const = 0;
    // The SQL literal a typed text is compared as against a field of this type
    // (query by example). SQL Server takes the quoted text and converts it
    // itself; engines that do not convert get the stored form (convertInput)
    // quoted. Where the engine could not take the text, `error` says why and
    // the quoted text is returned.
    virtual QString comparisonLiteral(FieldType type, const QString& text, QString* error = nullptr) const;

    // The statement texts of backup and shrink where the engine has them (empty
    // where the work is done outside SQL); db/maintenance runs them.
    virtual QString backupStatement(const QString& database, const QString& file) const = 0;
    virtual QString shrinkStatement(const QString& database) const = 0;

    // Deletes every row of a table (identity counters stay).
    virtual QString deleteAllRows(const QString& table) const;

    // The rebuild of a data table that keeps its rows (DialectRebuild.cpp).
    // The stored (not computed) columns of a table in their order, one row each
    // with "Name" and "Type" (the engine's type name); the table is the parameter :A.
    virtual QString storedColumnsQuery() const = 0;
    static StoredKind storedKind(const QString& typeName);
    // Copies every row of the table into the session's holding table (one
    // statement per entry).
    virtual QList<QStringList> holdRows(const QString& table) const = 0;
    // Puts the held rows into the new table with their own 编号 (the
    // numbering goes on after the highest): the columns and, for each, the
    // expression over the holding table's columns that gives its value.
    virtual QList<QStringList> putBackRows(const QString& table, const QStringList& columns,
                                           const QStringList& values) const = 0;
    virtual QList<QStringList> dropHeldRows() const = 0;
    // A kept column's value in its new field's type, as the engine converts
    // it: NULL where the value cannot be converted or a text does not fit the
    // new width. A blank text becomes NULL in a field that is not text.
    virtual QString convertedValue(StoredKind from, const FieldDef& to, const QString& column) const = 0;
    // A text without the blanks at both ends.
    virtual QString trimmed(const QString& column) const;

    // The journal of undoable steps (DialectJournal.cpp). An expression that
    // gives the current row's stored columns as one JSON text keyed by column name.
    virtual QString rowAsJson(const QStringList& columns) const = 0;
    // The longest piece of a row's JSON text one journal row holds: a row
    // longer than that is kept in several journal rows (部分 0, 1, …).
    virtual int journalPieceLength() const { return 8000; }
    // Keeps, for step :S, each row of the table that `condition` (a "where …"
    // line, or empty for all) selects as its JSON text (rowAsJson) in journal
    // rows (步骤, 行号, 部分, 内容) of at most journalPieceLength() characters,
    // written by the engine itself. `first` runs once; it returns the rows
    // kept where `firstCountsRows`, else the journal rows written. Where
    // `next` is given it runs with :K = 1, 2, … until it keeps nothing, each
    // time keeping the pieces :K of the rows whose piece :K - 1 was full (the
    // caller's transaction must keep the rows from changing in between).
    struct JournalKeep {
        QStringList first;
        QStringList next;
        bool firstCountsRows = true;
    };
    virtual JournalKeep keepJournalRows(const QString& table, const QStringList& columns, const QString& condition,
                                        const QString& journalRows) const = 0;
    // Puts the rows kept in the journal for step :S (the rows of `journalRows`
    // with a 内容, of at most `pieces` pieces each) back into the table with
    // their own 编号; the columns are those the journal kept, each present in the table.
    virtual QList<QStringList> putBackJournalRows(const QString& table, const QStringList& columns,
                                                  const QString& journalRows, int pieces) const = 0;
    // Sets the columns of the table's rows to the values the journal kept for
    // step :S (the rows of `journalRows`, of at most `pieces` pieces each),
    // each converted into the column's type now; other columns stay.
    virtual QList<QStringList> restoreJournalValues(const QString& table, const QStringList& columns,
                                                    const QString& journalRows, int pieces) const = 0;
    // The row 编号 = :A read so that no other session changes it before the
    // transaction ends.
    virtual QString lockedRow(const QString& table, const QStringList& columns) const = 0;
    // Keeps other sessions from adding rows to the table until the transaction
    // ends (readers go on); empty where a write transaction does so already.
    virtual QString insertLock(const QString& table) const = 0;

    // The tables every database of the system holds; a backup without them
    // is not a backup of the system.
    static const QStringList& systemTables();

private:
    DialectWords m_words;
};

std::unique_ptr<SqlDialect> makeDialect(Backend backend);
