#pragma once

#include "db/FieldDef.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// The rows of one field definition table Bsys_<name> as the table designer's
// grid edits them. Definitions are a few dozen rows, so the whole table is
// held. A changed or added row is written to the table when it is posted (the
// grid posts it when the current row moves on). The table has no key: a row
// is found by all of its values as they were read, and where several rows
// are alike in every value, only one of them changes.
class DefinitionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Grid columns, in the grid's order.
    enum Column { No, Name, Type, Width, Decimals, AllowNull, Visible, Chinese, Formula, ColumnCount };

    explicit DefinitionModel(const QString& connectionName = QStringLiteral("DE_Voz"), QObject* parent = nullptr);

    // The table's column name of a grid column.
    static QString fieldName(int column);
    // Why a name cannot be a column of the data table, or an empty text.
    static QString fieldNameProblem(const QString& name);
    static bool isFlag(int column) { return column == AllowNull || column == Visible || column == Chinese; }

    // Reads Bsys_<name> in 编号 order (throws DbError); a pending change is dropped.
    void load(const QString& name);
    // Reads the same table again (throws DbError); nothing when none is loaded.
    void reload();
    void clear();
    bool isLoaded() const { return !m_name.isEmpty(); }
    QString tableName() const { return m_name; }

    // The row with a change not yet written (-1 when none), and whether it is a new row.
    int pendingRow() const { return m_pending; }
    bool isInserting() const { return m_pending >= 0 && m_rows[m_pending].isNew; }

    // Appends an empty row (flags set, as the table's defaults) and makes it pending.
    // Returns its row, or -1 when no table is loaded.
    int appendRow();
    // Writes the pending row. False with the reason (a field name that cannot be
    // used, or the engine's refusal); the row then stays pending.
    bool post(QString* error = nullptr);
    // Drops the pending change; an added row goes away.
    void cancel();
    // Deletes a row from the table (throws DbError). A new row not yet written just goes.
    void deleteRow(int row);

    QVariant value(int row, int column) const;
    // The definition of a row as the data table would take it.
    FieldDef definition(int row) const;
    // Why a row cannot be used: the refusal of its last post while it stays
    // pending, else what the definition check finds in it; empty when it is fine.
    // Such rows are marked in the grid.
    QString rowProblem(int row) const;
    // The first row with a problem, or -1.
    int firstInvalidRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A pending row could not be written when an edit of another row began.
    void postFailed(const QString& reason);

private:
    struct Row {
        QList<QVariant> values;     // grid columns
        QList<QVariant> original;   // as read, for finding the row
        bool isNew = false;
    };

    QString table() const { return QStringLiteral("Bsys_") + m_name; }
    // Adds a row; values as the grid holds them, or as read from the table.
    void insertRow(const QList<QVariant>& values, bool alreadyStored = false) const;
    // The condition that finds the row by its old values.
    static QString whereOriginal(const Row& row, QMap<QString, QVariant>* bound);
    void rewrite(const Row& row, const QList<QVariant>* replacement) const;
    void emitRowChanged(int row);

    QString m_connectionName;
    QString m_name;
    QList<Row> m_rows;
    int m_pending = -1;
    QString m_refusal;   // why the pending row was refused when last posted
};
