#pragma once

#include <QAbstractProxyModel>
#include <QHash>
#include <QList>

class QHeaderView;
class QTableView;

// Client-side sorting of a grid by its column titles. Sorts only the rows the
// source model can hand over without reading more: a source that has the
// invokable `int sortableRows(int shownRows)` says how many (a grid model over
// a large result: the rows it holds, never its whole count); others sort
// every row. Rows beyond, and rows added after the sort, stay after the
// sorted ones in the source's order. A reset of the source (a new statement)
// drops the sort, so the statement's own order comes back.
//
// Unsorted, the proxy passes rows through one to one, so a source that grows
// to millions of rows costs it nothing; sorted, it keeps the order of the
// sorted rows only.
class GridSortProxy : public QAbstractProxyModel {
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

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Three-way comparison of two cell values: nulls first, numbers by value,
    // dates by time, text in the locale's order.
    static int compareValues(const QVariant& a, const QVariant& b);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyKeys();
    void noteShown(int sourceRow) const;
    bool isSorted() const { return !m_sorted.isEmpty(); }
    int sourceRowAt(int proxyRow) const;
    int proxyRowOf(int sourceRow) const;
    int sortedBefore(int sourceRow) const;   // sorted source rows below sourceRow
    void shiftSorted(int from, int by);
    void dropSorted(int first, int last);
    void resetSorted();

    friend GridSortProxy* installGridSorting(QTableView* grid);

    QList<SortKey> m_keys;
    // The sorted rows: source rows in the order shown, the same ascending,
    // and each one's place in the order shown. Empty when nothing is sorted.
    QList<int> m_sorted;
    QList<int> m_members;
    QHash<int, int> m_place;
    enum class Pending { None, Rows, Reset };
    Pending m_removing = Pending::None;
    mutable int m_shownRows = 0;      // highest source row handed to the grid, + 1
    Qt::KeyboardModifiers m_pressModifiers;   // of the last press on the titles
};

// The proxy StyleGrid put on a grid, or nullptr.
GridSortProxy* gridSortProxy(const QTableView* grid);
// Puts a sort proxy on the grid (over its current model) and routes title clicks to it.
GridSortProxy* installGridSorting(QTableView* grid);
