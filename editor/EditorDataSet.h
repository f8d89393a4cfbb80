#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

class DataSetModel;

// The record editor's grid rows with a current row, in the manner of the
// system's datasets: the commands re-run it with their own statements, move
// its current row, post grid edits and delete the current row by 编号.
// Rows are read in pages (DataSetModel); the row count comes from a count
// statement, so a large result is never loaded whole. Failures throw DbError.
class EditorDataSet : public QObject {
    Q_OBJECT
public:
    explicit EditorDataSet(const QString& connectionName = QStringLiteral("DE_Voz"), QObject* parent = nullptr);
    ~EditorDataSet() override;

    DataSetModel* model() const { return m_model; }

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

private:
    QString m_connectionName;
    DataSetModel* m_model = nullptr;
    QString m_statement;
    QString m_updateTable;
    bool m_open = false;
    int m_row = -1;
    QMap<QString, QVariant> m_pending;
};
