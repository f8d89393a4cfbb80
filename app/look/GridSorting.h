#pragma once

#include <QList>
#include <QSortFilterProxyModel>

class QHeaderView;
class QTableView;

// Client-side sorting of a grid by its column titles. Sorts only the rows the
// source model already holds: a source that grows through fetchMore is sorted
// over what it has fetched, and a source that reports its full count up front
// (DataSetModel with a count statement) over the rows the grid has shown so
// far, never more than the source keeps cached. Rows beyond stay after the
// sorted ones in the statement's order. A reset of the source (a new
// statement) drops the sort, so the statement's own order comes back.
class GridSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    struct SortKey {
        int column = 0;
        Qt::SortOrder order = Qt::AscendingOrder;
        bool operator==(const SortKey&) const = default;
    };

    explicit GridSortProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    // A title click: without `addColumn` the column becomes the only sort key
    // (a second click reverses it); with it the column is added to the keys
    // or, when it is one already, reversed.
    void titleClicked(int column, bool addColumn);
    void setSortKeys(const QList<SortKey>& keys);
    QList<SortKey> sortKeys() const { return m_keys; }
    void clearSort();

    // Source rows that take part in a sort (see the class comment).
    int sortableRows() const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Three-way comparison of two cell values: nulls first, numbers by value,
    // dates by time, text in the locale's order.
    static int compareValues(const QVariant& a, const QVariant& b);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int, const QModelIndex&) const override { return true; }

private:
    void applyKeys();
    void noteShown(int sourceRow) const;

    friend GridSortProxy* installGridSorting(QTableView* grid);

    QList<SortKey> m_keys;
    bool isSorted(int sourceRow) const { return sourceRow < m_cache.size() && !m_cache[sourceRow].isEmpty(); }

    // Sort values per source row and key; empty for rows that take no part
    // (rows added after the sort). Kept in step with rows added and removed.
    QList<QList<QVariant>> m_cache;
    mutable int m_shownRows = 0;      // highest source row handed to the grid, + 1
    Qt::KeyboardModifiers m_pressModifiers;   // of the last press on the titles
};

// The proxy StyleGrid put on a grid, or nullptr.
GridSortProxy* gridSortProxy(const QTableView* grid);
// Puts a sort proxy on the grid (over its current model) and routes title clicks to it.
GridSortProxy* installGridSorting(QTableView* grid);
