#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class SqlDialect;

// The journal of undoable steps. Every destructive command keeps here, in
// the transaction of its change, what undoing it needs: each row it removed
// or replaced with all its stored values (编号 and dates included) as one
// JSON text, and the 编号 of each row it added (an import's rows, all
// numbered after every row there was, as one range of 编号). A step is one row of
// Bd_7撤销日志 (who, when, what, on which table, how many rows, the stored
// columns of the table then); its rows are in Bd_8撤销内容 (a row with a
// 内容 comes back on undo, a row without one goes). Rows are kept by the
// engine itself (insert … select), so a large delete never passes through
// the program's memory. An undo is a step of its own, kept the same way, so
// it can be undone too. Every failure throws DbError; a refused undo changes
// nothing and says why.
namespace UndoJournal {

QString stepsTable();   // "Bd_7撤销日志"
QString rowsTable();    // "Bd_8撤销内容"

// What a save journals to name its operator; not offered for undo.
QString saveOperation();   // "修改"
QString undoOperation();   // "撤销"
// A rebuild that lost values keeps them (the step's columns are the columns
// that lost values); its undo sets them again where the columns exist.
QString rebuildOperation();       // "重建"
QString undoRebuildOperation();   // "撤销重建"
// A restore replaced the whole database, the journal included: its step, in
// the restored database, names the backup taken of the database it replaced
// (行数 0, no table). Its undo is the restore of that file, not undo().
QString restoreOperation();       // "数据恢复"

struct Step {
    QString id;
    QDateTime when;
    QString operatorName;
    QString operation;
    QString table;
    int rows = 0;
    QString note;
};

// A transaction on the connection, rolled back unless committed (DbError
// when it cannot be begun or committed).
class Transaction {
public:
    explicit Transaction(const QString& connection);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    QString m_connection;
    bool m_open = false;
};

// The stored (not computed) columns of a table, as the engine names them.
QStringList storedColumns(const QString& connection, const SqlDialect& dialect, const QString& table);

// Opens a step inside the caller's transaction; returns its id.
QString beginStep(const QString& connection, const QString& operation, const QString& operatorName,
                  const QString& table, const QString& note, const QStringList& columns);
// Keeps the rows the condition (a "where …" line, or empty for all) selects,
// with all their stored values; returns how many.
int keepRows(const QString& connection, const SqlDialect& dialect, const QString& step, const QString& table,
             const QStringList& columns, const QString& condition, const QMap<QString, QVariant>& params = {});
// Keeps the 编号 of the rows the condition selects: rows that go on undo.
int keepKeys(const QString& connection, const QString& step, const QString& table, const QString& condition,
             const QMap<QString, QVariant>& params = {});
// Keeps the rows with 编号 from `first` to `last`, the rows an import added
// while no one else could add any, as one journal row: rows that go on undo.
void keepKeyRange(const QString& connection, const QString& step, qlonglong first, qlonglong last);
void setRowCount(const QString& connection, const QString& step, int rows);

// The delete of the rows a condition selects, kept in the journal first, in
// one transaction; returns the rows deleted (0: nothing, and no step).
int deleteRows(const QString& connection, const SqlDialect& dialect, const QString& table, const QString& condition,
               const QString& operation, const QString& operatorName, const QString& note);

// Writes the step of a restore into the restored database; a path too long
// for the step's note is kept by its file name. Returns the step's id.
QString recordRestore(const QString& connection, const QString& operatorName, const QString& backupFile);

// The most recent steps that can be undone, newest first.
QList<Step> recentSteps(const QString& connection, const SqlDialect& dialect, int limit = 200);

// Undoes a step in one transaction and logs it in the operation log; returns
// the new step (which can be undone in turn).
Step undo(const QString& connection, const SqlDialect& dialect, const QString& stepId, const QString& operatorName);

// Who made the newest journalled change to a row; empty when none is kept.
QString lastWriter(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key);

// Removes the oldest steps: those older than `days`, then as many as keep
// the kept rows at most `maxRows`.
void prune(const QString& connection, int days, qint64 maxRows);

} // namespace UndoJournal
