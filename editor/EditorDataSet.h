#pragma once

#include "db/FieldDef.h"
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
// Rows are read in pages (DataSetModel); the row count comes from a count
// statement, so a large result is never loaded whole. Failures throw DbError.
//
// Row numbers are those of the grid's rows in the statement's order: rows
// deleted through deleteCurrent() are gone from them. Rows are read as far as
// they are asked for; a jump past what was read reads on (reporting progress
// through the progress handler, which may cancel it).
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

    // Reports progress of long reads (rows read, rows in all); returning false cancels.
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

    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    QStringList fieldNames() const;
    int fieldIndex(const QString& name) const;
    // Rows read so far (the grid shows these).
    int fetchedCount() const;
    // Reads every row of the result; false when the user cancelled.
    bool fetchAll();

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
    void post();
    void cancel();
    // Deletes the current row from the update table by its 编号 and from the grid.
    void deleteCurrent();

signals:
    void reopened();
    void currentRowChanged(int row);
    // Pending grid edits could not be written when the current row moved on.
    void postFailed(const QString& message);

private:
    const SqlDialect& dialect() const { return *m_dialect; }
    void applyColumnTypes();
    bool ensureFetched(int row);
    bool readOn(int row);
    int countRows() const;
    void setRow(int row);
    void cellEdited(int row, int column, const QVariant& value);

    QString m_connectionName;
    DataSetModel* m_model = nullptr;
    EditorGridModel* m_grid = nullptr;
    const SqlDialect* m_dialect = nullptr;
    QMap<QString, FieldType> m_types;   // keys upper-cased
    ProgressHandler m_progress;
    QString m_statement;
    QString m_updateTable;
    bool m_open = false;
    int m_count = 0;   // rows of the result, deleted rows included
    int m_row = -1;
    int m_generation = 0;
    QMap<QString, QVariant> m_pending;
};
