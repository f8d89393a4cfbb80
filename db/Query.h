#pragma once

#include "DbError.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <vector>

// A statement with named parameters and a current row, in the manner of the
// system's queries: close, replace the statement, set the parameters, then
// open (rows) or execute. Results are read by column name, without regard to
// case. Every failure throws DbError with the engine's text and the statement.
//
// open() keeps the whole result; grids over large tables use DataSetModel,
// which fetches in chunks.
class QSqlQuery;

class Query {
public:
    explicit Query(const QString& connectionName = QStringLiteral("DE_Voz"));

    QSqlDatabase database() const;

    void close();
    bool isOpen() const { return m_open; }

    // The statement as a list of lines, joined with CR LF when run.
    void clearSql();
    void setSql(const QStringList& lines);
    void setSql(const QString& text) { setSql(QStringList{text}); }
    void addSql(const QString& line);
    QStringList sqlLines() const { return m_lines; }
    QString sqlText() const;

    // Named parameters (":A", ":B0", ":xgrq"); the name may be given with or without the colon.
    void setParam(const QString& name, const QVariant& value);
    void setParamText(const QString& name, const QString& value) { setParam(name, value); }
    void setParamDateTime(const QString& name, const QDateTime& value) { setParam(name, value); }
    void clearParams() { m_params.clear(); }

    void open();          // runs a statement that returns rows
    int execSql();        // runs a statement without rows; returns rows affected

    // Current row.
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int recNo() const { return m_pos; }          // 0-based; -1 when empty
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    QStringList columnNames() const;
    int columnIndex(const QString& name) const;  // -1 when absent
    bool hasColumn(const QString& name) const { return columnIndex(name) >= 0; }
    QVariant value(const QString& column) const;
    QVariant value(int column) const;
    QString text(const QString& column) const;
    QString text(int column) const;
    int columnCount() const { return m_record.count(); }

    // Editing the current row of a table's rows, keyed by 编号.
    void setUpdateTable(const QString& table) { m_updateTable = table; }
    void edit();
    void setValue(const QString& column, const QVariant& value);
    void post();
    void cancel();
    bool isEditing() const { return m_editing; }
    void deleteCurrent();

    // Runs one statement on the connection (helper for schema code).
    static int exec(const QString& connectionName, const QStringList& lines,
                    const QMap<QString, QVariant>& params = {});

    // Binds the parameters a statement names (throws DbError for one without a value).
    static void bindParams(QSqlQuery& q, const QString& text, const QMap<QString, QVariant>& params);

    static QString joinLines(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

private:
    void run(bool wantRows);
    void checkRow(const char* what) const;

    QString m_connectionName;
    QStringList m_lines;
    QMap<QString, QVariant> m_params;
    QSqlRecord m_record;
    std::vector<QList<QVariant>> m_rows;
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_open = false;
    int m_rowsAffected = 0;
    QString m_updateTable;
    bool m_editing = false;
    QMap<QString, QVariant> m_pending;
};
