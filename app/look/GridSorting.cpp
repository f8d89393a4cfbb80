/*
 * Sits between a grid and its model and reorders the grid's rows on title clicks, sorting only on
 * the client. Unsorted, every row maps to itself; sorted, m_sorted holds the sorted source rows in
 * the order shown, m_members the same rows ascending and m_place each one's shown position, and
 * every other source row follows them in source order. The source's signals are turned into the
 * proxy's own: inserts and removals keep the sort, while resets, layout changes and moves drop it.
 * installGridSorting puts the proxy on a grid and routes each title click, with the Ctrl state the
 * event filter caught, to titleClicked, which sets the keys and has applyKeys sort.
 */
#include "GridSorting.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTableView>

#include <algorithm>

namespace {

// The object name gridSortProxy looks for among the grid's direct children.
const char* const kProxyName = "GridSortProxy";

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isTime(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::QDateTime || t == QMetaType::QDate || t == QMetaType::QTime;
}

// A sort mark for a column title: a triangle pointing up (ascending) or down,
// with the key's position when several columns sort.
QIcon sortMark(Qt::SortOrder order, int position)
{
    const int h = 12;
    // Logical size: 10 wide for the triangle alone, 20 when the key's position is drawn in the
    // right half.
    const int w = position > 0 ? 20 : 10;
    QPixmap pm(w * 2, h * 2);
    // The pixmap has twice the logical size at ratio 2, so the mark stays sharp on high-density
    // screens.
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x3C, 0x78));
    QPolygonF tri;
    if (order == Qt::AscendingOrder)
        tri << QPointF(1, 9) << QPointF(9, 9) << QPointF(5, 3);
    else
        tri << QPointF(1, 3) << QPointF(9, 3) << QPointF(5, 9);
    p.drawPolygon(tri);
    if (position > 0) {
        QFont f = QApplication::font();
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(QColor(0x1E, 0x3C, 0x78));
        p.drawText(QRectF(10, 0, 10, h), Qt::AlignCenter, QString::number(position));
    }
    return QIcon(pm);
}

} // namespace

GridSortProxy::GridSortProxy(QObject* parent) : QAbstractProxyModel(parent)
{
    setObjectName(QLatin1String(kProxyName));
}

void GridSortProxy::setSourceModel(QAbstractItemModel* source)
{
    // The whole swap is one reset; the old source's connections to this proxy are cut so its
    // signals no longer arrive.
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    // A new source starts unsorted, with no rows counted as shown.
    m_keys.clear();
    resetSorted();
    m_shownRows = 0;
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // A new statement brings back its own order.
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            beginResetModel();
            m_keys.clear();
            resetSorted();
            m_shownRows = 0;
        });
        connect(source, &QAbstractItemModel::modelReset, this, [this] {
            endResetModel();
            // Tells the titles to repaint, so the sort marks disappear with the dropped keys.
            emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
        });
        // Moved rows and a new layout of the source: its own order again.
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
            // Source row numbers held in the sort may no longer mean the same rows, so the sort is
            // dropped inside a reset.
            beginResetModel();
            m_keys.clear();
            resetSorted();
        });
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] { endResetModel(); });
        connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] {
            beginResetModel();
            m_keys.clear();
            resetSorted();
        });
        connect(source, &QAbstractItemModel::rowsMoved, this, [this] { endResetModel(); });

        // Rows added: after the sorted ones, in the source's order. They take
        // no part in the sort until the next title click.
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent.isValid())
                        return;
                    // Unsorted rows sit after the k sorted ones, so new rows go where source row
                    // first falls among them: with members {0,1,2} and first 5, at = 3 + 5 − 3 =
                    // 5.
                    const int at = isSorted() ? int(m_sorted.size()) + first - sortedBefore(first) : first;
                    beginInsertRows({}, at, at + last - first);
                });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid())
                return;
            // Sorted rows at or after first move up by the count, before endInsertRows, so views
            // see a consistent mapping.
            shiftSorted(first, last - first + 1);
            endInsertRows();
        });
        // Rows removed: the rest keep their order.
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent.isValid())
                        return;
                    // before counts sorted rows below first; inside counts sorted rows within
                    // first..last.
                    const int before = sortedBefore(first);
                    const int inside = sortedBefore(last + 1) - before;
                    // With no sorted row inside, the removed rows are one contiguous block of the
                    // unsorted tail, placed as in the insert case.
                    if (!isSorted() || inside == 0) {
                        const int at = isSorted() ? int(m_sorted.size()) + first - before : first;
                        beginRemoveRows({}, at, at + last - first);
                        m_removing = Pending::Rows;
                    } else if (first == last) {
                        const int at = proxyRowOf(first);
                        beginRemoveRows({}, at, at);
                        m_removing = Pending::Rows;
                    } else {
                        beginResetModel();
                        m_removing = Pending::Reset;
                    }
                });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid())
                return;
            dropSorted(first, last);
            // The kind chosen before the removal picks the matching end call.
            const Pending p = m_removing;
            m_removing = Pending::None;
            if (p == Pending::Reset)
                endResetModel();
            else
                endRemoveRows();
        });

        connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        beginInsertColumns({}, first, last);
                });
        connect(source, &QAbstractItemModel::columnsInserted, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endInsertColumns();
        });
        connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        beginRemoveColumns({}, first, last);
                });
        connect(source, &QAbstractItemModel::columnsRemoved, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endRemoveColumns();
        });

        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    if (!topLeft.isValid() || topLeft.parent().isValid())
                        return;
                    // Unsorted, source and shown rows match one to one.
                    if (!isSorted()) {
                        emit dataChanged(index(topLeft.row(), topLeft.column()),
                                         index(bottomRight.row(), bottomRight.column()), roles);
                        return;
                    }
                    // Sorted rows are spread out: every row of the columns.
                    if (rowCount() > 0)
                        emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()), roles);
                });
        connect(source, &QAbstractItemModel::headerDataChanged, this,
                [this](Qt::Orientation orientation, int first, int last) {
                    // Vertical titles are row numbers by position, so every row's title is
                    // refreshed.
                    if (orientation == Qt::Horizontal)
                        emit headerDataChanged(orientation, first, last);
                    else if (rowCount() > 0)
                        emit headerDataChanged(orientation, 0, rowCount() - 1);
                });
    }
    endResetModel();
}

// ---------------------------------------------------------------- mapping

void GridSortProxy::resetSorted()
{
    m_sorted.clear();
    m_members.clear();
    m_place.clear();
}

int GridSortProxy::sortedBefore(int sourceRow) const
{
    // Counts members below sourceRow by binary search in the ascending list: members {0,2,5} and
    // row 3 give 2.
    return int(std::lower_bound(m_members.cbegin(), m_members.cend(), sourceRow) - m_members.cbegin());
}

int GridSortProxy::sourceRowAt(int proxyRow) const
{
    const int k = int(m_sorted.size());
    if (k == 0)
        return proxyRow;
    if (proxyRow < k)
        return m_sorted.at(proxyRow);
    const int j = proxyRow - k;   // the j-th source row that is not sorted
    // Members are distinct and ascending, so a last member of k−1 means they are exactly 0..k−1
    // and the unsorted rows start at k.
    if (m_members.last() == k - 1)
        return k + j;   // the sorted rows are the first ones
    // The smallest row with j + 1 unsorted rows up to it.
    int lo = j;
    int hi = j + k;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int unsorted = mid + 1 - sortedBefore(mid + 1);
        if (unsorted >= j + 1)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int GridSortProxy::proxyRowOf(int sourceRow) const
{
    if (!isSorted())
        return sourceRow;
    const auto it = m_place.constFind(sourceRow);
    if (it != m_place.cend())
        return *it;
    // An unsorted row follows the k sorted ones, after the unsorted rows below it: members {1,4}
    // and source row 2 give 2 + 2 − 1 = 3.
    return int(m_sorted.size()) + sourceRow - sortedBefore(sourceRow);
}

void GridSortProxy::shiftSorted(int from, int by)
{
    if (!isSorted())
        return;
    bool moved = false;
    // A uniform shift of a suffix keeps m_members ascending; m_place is keyed by source row, so it
    // is rebuilt.
    for (int& r : m_sorted)
        if (r >= from) {
            r += by;
            moved = true;
        }
    if (!moved)
        return;
    for (int& r : m_members)
        if (r >= from)
            r += by;
    m_place.clear();
    for (int i = 0; i < m_sorted.size(); ++i)
        m_place.insert(m_sorted.at(i), i);
}

void GridSortProxy::dropSorted(int first, int last)
{
    if (!isSorted())
        return;
    const int n = last - first + 1;
    QList<int> kept;
    kept.reserve(m_sorted.size());
    // Rows inside the range leave the sort and rows above it move down by n while keeping their
    // shown order: sorted {4,1,7}, removing 2..3, becomes {2,1,5}.
    for (int r : std::as_const(m_sorted))
        if (r < first || r > last)
            kept << (r > last ? r - n : r);
    m_sorted = kept;
    m_members = kept;
    std::sort(m_members.begin(), m_members.end());
    m_place.clear();
    for (int i = 0; i < m_sorted.size(); ++i)
        m_place.insert(m_sorted.at(i), i);
}

QModelIndex GridSortProxy::index(int row, int column, const QModelIndex& parent) const
{
    // A flat table: no children, and rows bounded by the source's own count.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex GridSortProxy::parent(const QModelIndex&) const
{
    return {};
}

QModelIndex GridSortProxy::sibling(int row, int column, const QModelIndex&) const
{
    return index(row, column);
}

bool GridSortProxy::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

int GridSortProxy::rowCount(const QModelIndex& parent) const
{
    // The proxy never hides or adds rows; it only reorders them.
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int GridSortProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex GridSortProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    return sourceModel()->index(sourceRowAt(proxyIndex.row()), proxyIndex.column());
}

QModelIndex GridSortProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.parent().isValid())
        return {};
    return index(proxyRowOf(sourceIndex.row()), sourceIndex.column());
}

// ---------------------------------------------------------------- sorting

void GridSortProxy::titleClicked(int column, bool addColumn)
{
    // Examples: keys [A] and a plain click on A give [A descending]; keys [A,B] and a plain click
    // on A give [A ascending]; with Ctrl, a key already present is reversed in its place.
    QList<SortKey> keys = m_keys;
    int at = -1;
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].column == column)
            at = i;
    auto reversed = [](Qt::SortOrder o) { return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder; };
    if (addColumn) {
        if (at >= 0)
            keys[at].order = reversed(keys[at].order);
        else
            keys.append({column, Qt::AscendingOrder});
    } else {
        const Qt::SortOrder order =
            (at >= 0 && keys.size() == 1) ? reversed(keys[at].order) : Qt::AscendingOrder;
        keys = {{column, order}};
    }
    setSortKeys(keys);
}

void GridSortProxy::setSortKeys(const QList<SortKey>& keys)
{
    m_keys = keys;
    applyKeys();
}

void GridSortProxy::clearSort()
{
    setSortKeys({});
}

int GridSortProxy::sortableRows() const
{
    const QAbstractItemModel* src = sourceModel();
    if (!src)
        return 0;
    int n = src->rowCount();
    int limited = n;
    // Asked by name; a source without the invokable makes the call fail and leaves the full row
    // count. The rows shown so far go with the question.
    if (QMetaObject::invokeMethod(const_cast<QAbstractItemModel*>(src), "sortableRows", Qt::DirectConnection,
                                  Q_RETURN_ARG(int, limited), Q_ARG(int, m_shownRows)))
        n = qMin(n, limited);
    return n;
}

void GridSortProxy::applyKeys()
{
    const QAbstractItemModel* src = sourceModel();
    if (!src)
        return;
    // Persistent indexes such as the current cell are taken as source rows under the old mapping,
    // then moved to their new positions.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    QList<int> persistentSource;
    for (const QModelIndex& i : persistent)
        persistentSource << sourceRowAt(i.row());

    resetSorted();
    if (!m_keys.isEmpty()) {
        // Read the sort values once, before sorting.
        const int limit = sortableRows();
        // Each row's key values are read once, in EditRole, so the comparator makes no model calls
        // during the sort.
        QList<QList<QVariant>> values(limit);
        for (int r = 0; r < limit; ++r) {
            values[r].reserve(m_keys.size());
            for (const SortKey& k : m_keys)
                values[r] << src->index(r, k.column).data(Qt::EditRole);
        }
        m_sorted.resize(limit);
        for (int r = 0; r < limit; ++r)
            m_sorted[r] = r;
        // A stable sort keeps the source order among rows whose keys are all equal.
        std::stable_sort(m_sorted.begin(), m_sorted.end(), [&](int l, int r) {
            for (int k = 0; k < m_keys.size(); ++k) {
                int c = compareValues(values[l][k], values[r][k]);
                if (m_keys[k].order == Qt::DescendingOrder)
                    c = -c;
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        // The sort always covers source rows 0..limit−1, so the members are exactly those.
        m_members.resize(limit);
        for (int r = 0; r < limit; ++r)
            m_members[r] = r;
        for (int i = 0; i < limit; ++i)
            m_place.insert(m_sorted.at(i), i);
    }

    QModelIndexList moved;
    for (int i = 0; i < persistent.size(); ++i)
        moved << index(proxyRowOf(persistentSource.at(i)), persistent.at(i).column());
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // Repaints the titles so the sort marks match the new keys.
    emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
}

int GridSortProxy::compareValues(const QVariant& a, const QVariant& b)
{
    // Null and invalid values come first ascending and, through the negation in applyKeys, last
    // descending.
    const bool an = a.isNull() || !a.isValid();
    const bool bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (isTime(a) && isTime(b)) {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Anything else, mixed kinds included, compares as text: numbers 9 and 10 give −1, but as text
    // "10" sorts before "9".
    const int c = QString::localeAwareCompare(a.toString(), b.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool GridSortProxy::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)
        m_pressModifiers = static_cast<QMouseEvent*>(e)->modifiers();
    // Events pass on unconsumed, so the header still handles its clicks.
    return QAbstractProxyModel::eventFilter(watched, e);
}

void GridSortProxy::noteShown(int sourceRow) const
{
    // Mutable so the const data() can record it; only DisplayRole reads count, and sortableRows
    // hands this on to the source.
    if (sourceRow + 1 > m_shownRows)
        m_shownRows = sourceRow + 1;
}

QVariant GridSortProxy::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !sourceModel())
        return {};
    const QModelIndex source = mapToSource(index);
    if (role == Qt::DisplayRole)
        noteShown(source.row());
    return sourceModel()->data(source, role);
}

QVariant GridSortProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row numbers follow position, so a sorted grid still reads 1, 2, 3 from the top.
    if (orientation == Qt::Vertical) {
        // Row numbers in the order shown.
        if (role == Qt::DisplayRole)
            return section + 1;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::DecorationRole) {
        for (int i = 0; i < m_keys.size(); ++i)
            if (m_keys[i].column == section)
                return sortMark(m_keys[i].order, m_keys.size() > 1 ? i + 1 : 0);
        return {};
    }
    return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
}

GridSortProxy* gridSortProxy(const QTableView* grid)
{
    return grid ? grid->findChild<GridSortProxy*>(QLatin1String(kProxyName), Qt::FindDirectChildrenOnly) : nullptr;
}

GridSortProxy* installGridSorting(QTableView* grid)
{
    // A grid gets one proxy; a second call returns the first.
    if (GridSortProxy* existing = gridSortProxy(grid))
        return existing;
    // Owned by the grid, so it goes when the grid does.
    auto* proxy = new GridSortProxy(grid);
    // A grid without a model yet keeps none; the proxy is not made its model here.
    if (QAbstractItemModel* current = grid->model()) {
        proxy->setSourceModel(current);
        grid->setModel(proxy);
    }
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    // The view's own indicator and sorting are off, since the proxy draws its marks through
    // DecorationRole and sorts on clicks itself.
    header->setSortIndicatorShown(false);
    grid->setSortingEnabled(false);
    header->viewport()->installEventFilter(proxy);
    QObject::connect(header, &QHeaderView::sectionClicked, proxy, [proxy](int column) {
        proxy->titleClicked(column, proxy->m_pressModifiers.testFlag(Qt::ControlModifier));
    });
    return proxy;
}
