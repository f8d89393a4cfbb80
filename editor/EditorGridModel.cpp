/*
 * Shows the DataSetModel's rows to the grid with deleted rows hidden, and with posted versions and
 * one row of pending edits laid over the source's values. m_exposed counts the source rows
 * announced to views, and m_deleted holds the sorted source rows removed, so a grid row is its
 * source row minus the deleted rows before it; toSource and fromSource translate between the two.
 * New source rows are announced at once unless a bulk section is open, in which case endBulk
 * announces them together. A source reset clears every overlay, and setData stores nothing: it
 * emits cellEdited, and the owner calls setPending back.
 */
#include "EditorGridModel.h"

#include "FieldValueText.h"
#include "db/DataSetModel.h"

#include <algorithm>

EditorGridModel::EditorGridModel(DataSetModel* source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source)
{
    // The reset starts together with the source's, so views never read halfway through it.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, &EditorGridModel::sourceReset);
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { sourceRowsInserted(first, last); });
    // Rows the source already holds at construction count as exposed.
    m_exposed = source->rowCount();
}

void EditorGridModel::sourceReset()
{
    m_exposed = m_source->rowCount();
    m_deleted.clear();
    m_posted.clear();
    m_pending.clear();
    m_pendingRow = -1;
    endResetModel();
}

void EditorGridModel::sourceRowsInserted(int, int)
{
    // The inserted range is ignored; announceRows works out what is new from the totals.
    if (m_bulk == 0)
        announceRows();
}

void EditorGridModel::announceRows()
{
    const int total = m_source->rowCount();
    if (total <= m_exposed)
        return;
    // The first new grid row is the exposed count minus the deleted rows. For example, with 100
    // exposed, 3 deleted and the source now at 150, grid rows 97 to 146 are inserted.
    const int first = m_exposed - int(m_deleted.size());
    beginInsertRows({}, first, first + (total - m_exposed) - 1);
    m_exposed = total;
    endInsertRows();
}

void EditorGridModel::endBulk()
{
    // Bulk sections nest: only the outermost end announces, and an unmatched endBulk is ignored.
    if (m_bulk > 0 && --m_bulk == 0)
        announceRows();
}

void EditorGridModel::setColumnTypes(const QList<FieldType>& types)
{
    m_types = types;
    // Every cell is repainted, since the display text depends on the column type.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void EditorGridModel::setEditable(bool editable)
{
    m_editable = editable;
}

int EditorGridModel::toSource(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    int s = row;
    // Each deleted row at or before the candidate pushes it one row further on. For example, with
    // deleted rows {2, 5}, grid row 4 becomes 5 and then 6, so it maps to source row 6.
    for (int d : m_deleted) {
        if (d <= s)
            ++s;
        else
            break;
    }
    return s;
}

int EditorGridModel::fromSource(int sourceRow) const
{
    // Only exposed rows map to grid rows; a deleted row maps to -1.
    if (sourceRow < 0 || sourceRow >= m_exposed)
        return -1;
    const auto it = std::lower_bound(m_deleted.cbegin(), m_deleted.cend(), sourceRow);
    if (it != m_deleted.cend() && *it == sourceRow)
        return -1;
    return sourceRow - int(it - m_deleted.cbegin());
}

QVariant EditorGridModel::cellValue(int row, int column) const
{
    const int s = toSource(row);
    if (s < 0)
        return {};
    // Pending values exist only for the one pending row; below them come posted values, then the
    // source.
    if (s == m_pendingRow) {
        const auto p = m_pending.constFind(column);
        if (p != m_pending.cend())
            return *p;
    }
    return loadedValue(row, column);
}

QVariant EditorGridModel::loadedValue(int row, int column) const
{
    const int s = toSource(row);
    if (s < 0)
        return {};
    const auto r = m_posted.constFind(s);
    if (r != m_posted.cend()) {
        const auto c = r->constFind(column);
        if (c != r->cend())
            return *c;
    }
    return m_source->value(s, column);
}

void EditorGridModel::setPending(int row, int column, const QVariant& value)
{
    const int s = toSource(row);
    if (s < 0)
        return;
    // Only one row holds pending edits; an edit on another row first drops and repaints the old
    // row's edits.
    if (m_pendingRow != s)
        clearPending();
    m_pendingRow = s;
    m_pending.insert(column, value);
    emit dataChanged(index(row, column), index(row, column));
}

void EditorGridModel::clearPending()
{
    if (m_pendingRow < 0)
        return;
    // The grid row is looked up before clearing; a deleted pending row maps to -1 and is not
    // repainted.
    const int row = fromSource(m_pendingRow);
    m_pending.clear();
    m_pendingRow = -1;
    if (row >= 0 && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void EditorGridModel::setPosted(int row, const QHash<int, QVariant>& values)
{
    const int s = toSource(row);
    if (s < 0)
        return;
    // Posted values merge column by column with earlier posts for the same row.
    auto& stored = m_posted[s];
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        stored.insert(it.key(), it.value());
    if (columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void EditorGridModel::removeRow(int row)
{
    const int s = toSource(row);
    if (s < 0)
        return;
    beginRemoveRows({}, row, row);
    // Inserting in order keeps m_deleted sorted, which the early break in toSource and the
    // lower_bound in fromSource rely on.
    m_deleted.insert(std::lower_bound(m_deleted.begin(), m_deleted.end(), s), s);
    m_source->rowDeleted(s);   // rows read later are placed around it
    m_posted.remove(s);
    if (m_pendingRow == s) {
        m_pending.clear();
        m_pendingRow = -1;
    }
    endRemoveRows();
}

int EditorGridModel::sortableRows(int shownRows) const
{
    // The result never exceeds the rows the grid shows.
    return qMin(rowCount(), m_source->sortableRows(shownRows));
}

int EditorGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_exposed - int(m_deleted.size());
}

int EditorGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source->columnCount();
}

QVariant EditorGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FieldValueText::displayText(cellValue(index.row(), index.column()), columnType(index.column()));
    case EditTextRole: {
        // A cell editor starts from the text the edit boxes would show.
        const QVariant v = cellValue(index.row(), index.column());
        const FieldType t = columnType(index.column());
        // Non-null Float values start from the edit-box text; everything else starts from the
        // plain text.
        return t == FieldType::Float && !v.isNull() ? FieldValueText::editText(v, t) : FieldValueText::text(v, t);
    }
    case Qt::EditRole:
    case Qt::UserRole:
        return cellValue(index.row(), index.column());
    default:
        return {};
    }
}

QVariant EditorGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // Row headers number from 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return m_source->headerData(section, orientation, role);
}

Qt::ItemFlags EditorGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Column 0 is never editable.
    if (m_editable && index.isValid() && index.column() > 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool EditorGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // On the row holding pending edits, the shown text may be a pending value, so an edit equal to
    // it is still sent out.
    if (data(index, EditTextRole).toString() == value.toString() && m_pendingRow != toSource(index.row()))
        return true;   // nothing changed
    emit cellEdited(index.row(), index.column(), value);
    return true;
}

bool EditorGridModel::canFetchMore(const QModelIndex& parent) const
{
    // There is more while the source can read on or holds rows not yet announced.
    return !parent.isValid()
           && (m_source->canFetchMore({}) || m_source->rowCount() > m_exposed);
}

void EditorGridModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    // Each call does one thing: it announces rows already read, or failing that, it reads a new
    // page.
    if (m_source->rowCount() > m_exposed)
        announceRows();
    else if (m_source->canFetchMore({}))
        m_source->fetchMore({});
}
