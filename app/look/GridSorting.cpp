#include "GridSorting.h"

#include "db/DataSetModel.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTableView>

namespace {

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
    const int w = position > 0 ? 20 : 10;
    QPixmap pm(w * 2, h * 2);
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

GridSortProxy::GridSortProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setObjectName(QLatin1String(kProxyName));
    setSortRole(Qt::EditRole);
    setDynamicSortFilter(true);
}

void GridSortProxy::setSourceModel(QAbstractItemModel* source)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    m_keys.clear();
    m_cache.clear();
    m_shownRows = 0;
    QSortFilterProxyModel::sort(-1);
    QSortFilterProxyModel::setSourceModel(source);
    if (!source)
        return;
    // A new statement brings back its own order: forget the keys before the
    // proxy rebuilds its rows, then leave the sorted state.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_keys.clear();
        m_cache.clear();
        m_shownRows = 0;
    });
    // Rows added or removed inside the sorted ones: keep the values in step.
    // Added rows take no part in the sort until the next title click.
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (!parent.isValid() && first < m_cache.size())
            m_cache.insert(first, last - first + 1, QList<QVariant>());
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex& parent, int first, int last) {
        if (!parent.isValid() && first < m_cache.size())
            m_cache.remove(first, qMin(last, int(m_cache.size()) - 1) - first + 1);
    });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        if (sortColumn() >= 0)
            QSortFilterProxyModel::sort(-1);
        emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
    });
}

void GridSortProxy::titleClicked(int column, bool addColumn)
{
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
    if (const auto* ds = qobject_cast<const DataSetModel*>(src)) {
        // Never more than the model keeps in memory, so a sort sends no statement.
        n = qMin(n, DataSetModel::PageSize * DataSetModel::MaxCachedPages);
        if (ds->isCountKnown()) {
            const int shownPages = (m_shownRows + DataSetModel::PageSize - 1) / DataSetModel::PageSize;
            n = qMin(n, qMax(1, shownPages) * DataSetModel::PageSize);
        }
    }
    return n;
}

void GridSortProxy::applyKeys()
{
    m_cache.clear();
    if (m_keys.isEmpty() || !sourceModel()) {
        QSortFilterProxyModel::sort(-1);
        emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
        return;
    }
    // Read the sort values once, before sorting.
    const int limit = sortableRows();
    const QAbstractItemModel* src = sourceModel();
    m_cache.resize(limit);
    for (int r = 0; r < limit; ++r) {
        QList<QVariant>& row = m_cache[r];
        row.reserve(m_keys.size());
        for (const SortKey& k : m_keys)
            row << src->index(r, k.column).data(sortRole());
    }
    // The keys live here; the proxy itself always sorts "column 0 ascending"
    // through lessThan, so leave that state first to make it sort anew.
    if (sortColumn() >= 0)
        QSortFilterProxyModel::sort(-1);
    QSortFilterProxyModel::sort(0, Qt::AscendingOrder);
    emit headerDataChanged(Qt::Horizontal, 0, qMax(0, columnCount() - 1));
}

int GridSortProxy::compareValues(const QVariant& a, const QVariant& b)
{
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
    const int c = QString::localeAwareCompare(a.toString(), b.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool GridSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const int l = left.row();
    const int r = right.row();
    const bool lIn = isSorted(l);
    const bool rIn = isSorted(r);
    if (lIn != rIn)
        return lIn;   // sorted rows first, the rest after them
    if (lIn) {
        for (int k = 0; k < m_keys.size(); ++k) {
            int c = compareValues(m_cache[l][k], m_cache[r][k]);
            if (m_keys[k].order == Qt::DescendingOrder)
                c = -c;
            if (c != 0)
                return c < 0;
        }
    }
    return l < r;
}

bool GridSortProxy::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)
        m_pressModifiers = static_cast<QMouseEvent*>(e)->modifiers();
    return QSortFilterProxyModel::eventFilter(watched, e);
}

void GridSortProxy::noteShown(int sourceRow) const
{
    if (sourceRow + 1 > m_shownRows)
        m_shownRows = sourceRow + 1;
}

QVariant GridSortProxy::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && role == Qt::DisplayRole)
        noteShown(mapToSource(index).row());
    return QSortFilterProxyModel::data(index, role);
}

QVariant GridSortProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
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
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

GridSortProxy* gridSortProxy(const QTableView* grid)
{
    return grid ? grid->findChild<GridSortProxy*>(QLatin1String(kProxyName), Qt::FindDirectChildrenOnly) : nullptr;
}

GridSortProxy* installGridSorting(QTableView* grid)
{
    if (GridSortProxy* existing = gridSortProxy(grid))
        return existing;
    auto* proxy = new GridSortProxy(grid);
    if (QAbstractItemModel* current = grid->model()) {
        proxy->setSourceModel(current);
        grid->setModel(proxy);
    }
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    grid->setSortingEnabled(false);
    header->viewport()->installEventFilter(proxy);
    QObject::connect(header, &QHeaderView::sectionClicked, proxy, [proxy](int column) {
        proxy->titleClicked(column, proxy->m_pressModifiers.testFlag(Qt::ControlModifier));
    });
    return proxy;
}
