#pragma once

#include "db/FieldDef.h"
#include "db/RecordWrites.h"
#include "db/SqlDialect.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>

class DataSetModel;
class EditorGridModel;
class QAbstractItemModel;

// The record editor's grid rows with a current row, in the manner of the
// system's datasets: the commands re-run it with their own statements, move
// its current row, post grid edits and delete the current row by 编号.
// Rows are read in pages (DataSetModel), any page directly; the row count is
// counted in the background while the grid shows the first rows, so a large
// result is never loaded whole. Failures of statements run on request throw
// DbError; a read that fails while the grid scrolls is sent as readFailed.
//
// Row numbers are those of the grid's rows in the statement's order: rows
// deleted through deleteCurrent() are gone from them. What needs the count
// (recordCount(), a jump past the rows the grid holds) waits for it,
// reporting through the progress handler, which may give up the wait.
class EditorDataSet : public QObject {
    Q_OBJECT
public:
    EditorDataSet(const QString& connectionName, const SqlDialect& dialect, QObject* parent = nullptr);
    ~EditorDataSet() override;

    // The rows as read from the database (rows deleted since still included).
    DataSetModel* model() const { return m_model; }
    // The rows as the grid shows them (see EditorGridModel).
    QAbstractItemModel* gridModel() const;
    EditorGridModel* editorGridModel() const { return m_grid; }

    // Field types by field name: grid display formats and the conversion of grid edits.
    void setFieldTypes(const QMap<QString, FieldType>& types);
    FieldType fieldType(const QString& field) const;
    // Grid cells (but 编号) can be edited.
    void setEditable(bool editable);

    // Reports a long wait (done and total are 0 while it lasts, -1 at its end);
    // returning false gives up the wait.
    using ProgressHandler = std::function<bool(int done, int total)>;
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }

    // The table whose rows grid edits and deleteCurrent() change.
    void setUpdateTable(const QString& table) { m_updateTable = table; }
    QString updateTable() const { return m_updateTable; }

    // Replaces the statement and opens it; the current row becomes the first.
    void open(const QString& statement);
    // Runs the statement it holds again ("close and reopen").
    void reopen();
    void close();
    bool isOpen() const { return m_open; }
    QString statement() const { return m_statement; }

    // The rows of the result (waits for the count).
    int recordCount() const;
    bool isCountKnown() const;
    bool isEmpty() const;
    QStringList fieldNames() const;
    int fieldIndex(const QString& name) const;
    // Rows the grid holds so far (all of them once the count is known).
    int fetchedCount() const;
    // Makes every row of the result reachable (waits for the count); false when given up.
    bool fetchAll();
    // The engine's text of the last read that failed since the statement ran.
    QString lastReadError() const;

    // Current row (0-based, -1 when empty).
    int recNo() const { return m_row; }
    void first();
    void prior();
    void next();
    void last();
    void moveTo(int row);
    QVariant value(int column) const;
    QVariant value(const QString& field) const;
    QList<QVariant> currentRow() const;
    // A cell of any row (reads on to it when needed); invalid past the end.
    QVariant valueAt(int row, int column);

    // Grid cell edits of the current row, posted by the save command.
    bool isEditing() const { return !m_pending.isEmpty(); }
    void setPending(const QString& field, const QVariant& value);
    // The current row as loaded (without the pending edits), and a version of
    // it with the pending edits over it: what a post would write.
    RowGuard::Loaded loadedRow() const;
    RowGuard::Loaded withPending(const RowGuard::Loaded& row) const;
    // Posts the pending edits of the current row only while the row is still
    // as `loaded` (RowGuard); once written the grid shows the row as stored.
    // Nothing is written when it changed (the result holds the other's
    // version) or is gone; the edits stay pending until cancel() or
    // takeVersion(). Throws DbError when a value or the write fails.
    RecordWrites::GuardedWrite post(const RowGuard::Loaded& loaded);
    // Shows another's version of the current row (no write); the pending edits go.
    void takeVersion(const QList<QVariant>& values);
    void cancel();
    // The operator the journal names for grid writes.
    void setOperatorName(std::function<QString()> name) { m_operatorName = std::move(name); }
    // Takes the current row out of the grid once it was deleted from the table.
    void dropCurrent();

signals:
    void reopened();
    // The number of rows of the statement last opened became known.
    void countKnown(int rows);
    // A read of the grid's rows failed (once per failure).
    void readFailed(const QString& message);
    void currentRowChanged(int row);
    // Pending grid edits could not be written when the current row moved on.
    void postFailed(const QString& message);

private:
    const SqlDialect& dialect() const { return *m_dialect; }
    void applyColumnTypes();
    bool ensureFetched(int row);
    bool waitForCount() const;
    void setRow(int row);
    void cellEdited(int row, int column, const QVariant& value);

    QString m_connectionName;
    DataSetModel* m_model = nullptr;
    EditorGridModel* m_grid = nullptr;
    const SqlDialect* m_dialect = nullptr;
    QMap<QString, FieldType> m_types;   // keys upper-cased
    ProgressHandler m_progress;
    std::function<QString()> m_operatorName;
    QString m_statement;
    QString m_updateTable;
    bool m_open = false;
    int m_row = -1;
    int m_generation = 0;
    QMap<QString, QVariant> m_pending;
};
