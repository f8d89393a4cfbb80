#pragma once

#include "db/FieldDef.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

class DataSetModel;

// The rows of the editor's dataset as its grid shows them: the rows read so
// far, without those deleted since the statement ran, with cell edits
// (pending and posted) over the stored values, Float columns in "0.00",
// Booleans as "True"/"False" and centred titles.
//
// Rows are "grid rows"; source rows are the rows of the DataSetModel. While a
// bulk read is running, rows the source adds are announced once at its end,
// so reading a million rows does not re-lay out the grid for every page.
class EditorGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The text a cell editor starts from (Qt::EditRole gives the stored value, for sorting).
    static constexpr int EditTextRole = Qt::UserRole + 1;

    explicit EditorGridModel(DataSetModel* source, QObject* parent = nullptr);

    DataSetModel* source() const { return m_source; }

    // Field types by column, for display formats and for the conversion of edits.
    void setColumnTypes(const QList<FieldType>& types);
    FieldType columnType(int column) const { return m_types.value(column, FieldType::Unknown); }
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // Grid row <-> source row (-1 when out of range or deleted).
    int toSource(int row) const;
    int fromSource(int sourceRow) const;

    // Stored value of a cell with posted and pending edits applied.
    QVariant cellValue(int row, int column) const;
    // The same without the pending edits: the value as read or last written.
    QVariant loadedValue(int row, int column) const;

    // Grid edits of one row, not yet written; shown in the grid meanwhile.
    void setPending(int row, int column, const QVariant& value);
    void clearPending();
    int deletedCount() const { return int(m_deleted.size()); }
    int pendingRow() const { return m_pendingRow; }
    const QHash<int, QVariant>& pending() const { return m_pending; }
    // Records values written to the database for a row.
    void setPosted(int row, const QHash<int, QVariant>& values);
    // Takes a deleted row out of the grid.
    void removeRow(int row);

    // Rows a client-side sort of the grid takes (those the source holds).
    Q_INVOKABLE int sortableRows(int shownRows) const;

    // Bulk reads: source rows appear in one insertion at endBulk().
    void beginBulk() { ++m_bulk; }
    void endBulk();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A cell was changed in the grid (row and column of this model).
    void cellEdited(int row, int column, const QVariant& value);

private:
    void sourceReset();
    void sourceRowsInserted(int first, int last);
    void announceRows();

    DataSetModel* m_source;
    QList<FieldType> m_types;
    bool m_editable = false;
    int m_exposed = 0;             // source rows announced to views
    QList<int> m_deleted;          // sorted source rows
    QHash<int, QHash<int, QVariant>> m_posted;   // source row -> column -> value
    int m_pendingRow = -1;         // source row
    QHash<int, QVariant> m_pending;
    int m_bulk = 0;
};
