// The record editor's keys (its key preview) and the link between the grid's
// current cell and the dataset's current row.
#include "TTabulonFrm.h"

#include "EditorDataSet.h"
#include "app/look/CommonLook.h"

#include <QAbstractItemDelegate>
#include <QAbstractProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

namespace {

// The grid's index of a cell of the dataset's grid model, through any proxies between.
QModelIndex viewIndex(const QTableView* grid, const QAbstractItemModel* own, int row, int column)
{
    // Walks from the grid's model down to the dataset's grid model and prepends each proxy on the
    // way. The chain therefore lists the proxy nearest `own` first, which is the order
    // mapFromSource must be applied in.
    QList<const QAbstractProxyModel*> chain;
    const QAbstractItemModel* m = grid->model();
    while (m && m != own) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m);
        // A model that is neither a proxy nor `own` means the grid shows some other model, so no
        // index can be mapped.
        if (!proxy)
            return {};
        chain.prepend(proxy);
        m = proxy->sourceModel();
    }
    // The chain of source models ran out without reaching `own`.
    if (!m)
        return {};
    QModelIndex index = own->index(row, column);
    // Example: the grid shows A, A's source is B and B's source is own. The chain is [B, A], so
    // the index is mapped through B, then through A.
    for (const QAbstractProxyModel* proxy : chain)
        index = proxy->mapFromSource(index);
    return index;
}

} // namespace

// Installed on the application, so this filter sees every key press and focus change in the
// program. Only events for this window or its children are acted on.
bool TTabulonFrm::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !(w == this || isAncestorOf(w)))
            return false;
        // A cell being edited in the grid keeps its own keys (Escape cancels the cell edit).
        if (w != DBGrid1->viewport() && DBGrid1->viewport()->isAncestorOf(w))
            return false;
        // Returning true consumes the key, so the control that has focus never sees it.
        return FormKeyPress(static_cast<QKeyEvent*>(e), w);
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::MouseButtonDblClick: {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit)
            return false;
        // A double-click on the filter value box goes to Edit1DblClick and is consumed.
        if (edit == Edit1 && e->type() == QEvent::MouseButtonDblClick) {
            Edit1DblClick();
            return true;
        }
        // Only the field edit boxes of the edit area get the focus colours and the double-click
        // handling. These are children of Panel1 whose name gives an index; editIndex returns -1
        // for anything else.
        if (edit->parentWidget() != Panel1 || editIndex(edit) < 0)
            return false;
        if (e->type() == QEvent::FocusIn)
            OnColor(edit);
        else if (e->type() == QEvent::FocusOut)
            OnExColor(edit);
        else {
            OnDbClK(edit);
            return true;
        }
        // Focus events are handled but not consumed, so the edit box still gains or loses focus as
        // usual.
        return false;
    }
    default:
        return false;
    }
}

// Keys that reach the window itself go through the same handling as keys caught from its children.
void TTabulonFrm::keyPressEvent(QKeyEvent* e)
{
    if (!FormKeyPress(e, this))
        QWidget::keyPressEvent(e);
}

bool TTabulonFrm::FormKeyPress(QKeyEvent* e, QWidget* target)
{
    // The target may be the grid's viewport or another child of the grid, so ancestry is checked
    // as well as identity.
    const bool inGrid = target == DBGrid1 || DBGrid1->isAncestorOf(target);
    // The keypad flag is masked off, so keypad Home, End and Enter act like the main keys.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (inGrid && mods == Qt::ControlModifier && (e->key() == Qt::Key_End || e->key() == Qt::Key_Home)) {
        // The first and last rows of the whole result, not only of the rows read so far.
        if (e->key() == Qt::Key_End)
            ADOQuery1->last();
        else
            ADOQuery1->first();
        // The grid follows the move through currentRowChanged and dataSetRowChanged.
        return true;
    }
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;   // Ctrl+Enter and the like are commands of the main window
    switch (e->key()) {
    case Qt::Key_Escape:
        closeEditor();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In the grid, Enter steps through the cells like Tab; elsewhere it moves focus to the
        // next control.
        if (inGrid)
            gridReturn();
        else
            focusNextChild();
        return true;
    default:
        return false;
    }
}

void TTabulonFrm::gridReturn()
{
    QAbstractItemModel* m = DBGrid1->model();
    if (!m || m->rowCount() == 0 || m->columnCount() == 0)
        return;
    // Skips column 0 unless it is the only column. Column 0 holds 编号, which LoadEditor puts first
    // in ColumnList.
    const int firstField = qMin(1, m->columnCount() - 1);
    const QModelIndex cur = DBGrid1->currentIndex();
    QModelIndex target;
    if (!cur.isValid()) {
        target = m->index(0, firstField);
    } else if (cur.column() < m->columnCount() - 1) {
        target = m->index(cur.row(), cur.column() + 1);
    } else {
        // From the last column, Enter goes to the first field of the next row. Example: 3 columns
        // and 10 rows read, current cell (4, 2), so the target is (5, 1).
        int next = cur.row() + 1;
        // Past the last row read so far, one more page is fetched first. Only if no row arrives
        // does the cursor wrap to row 0.
        if (next >= m->rowCount() && m->canFetchMore({}))
            m->fetchMore({});
        if (next >= m->rowCount())
            next = 0;
        target = m->index(next, firstField);
    }
    DBGrid1->setCurrentIndex(target);
    DBGrid1->scrollTo(target);
}

void TTabulonFrm::hookGridSelection()
{
    // Drops the previous connection before hooking the grid's current selection model, so repeated
    // calls never connect twice.
    disconnect(m_selectionHook);
    if (QItemSelectionModel* sm = DBGrid1->selectionModel())
        m_selectionHook = connect(sm, &QItemSelectionModel::currentChanged, this,
                                  [this](const QModelIndex& current) { gridCurrentChanged(current); });
}

void TTabulonFrm::gridCurrentChanged(const QModelIndex& current)
{
    // m_syncingRow breaks the echo. Moving the dataset emits currentRowChanged, which would
    // otherwise set the grid's current index again.
    if (m_syncingRow || !current.isValid())
        return;
    const int row = gridSourceRow(DBGrid1, current.row());
    // Rows that do not map to a source row, and the row that is already current, cause no move.
    if (row < 0 || row == ADOQuery1->recNo())
        return;
    m_syncingRow = true;
    ADOQuery1->moveTo(row);
    m_syncingRow = false;
}

void TTabulonFrm::dataSetRowChanged(int row)
{
    if (m_syncingRow || row < 0 || !DBGrid1->model())
        return;
    const int columns = DBGrid1->model()->columnCount();
    if (columns == 0)
        return;
    const QModelIndex cur = DBGrid1->currentIndex();
    // Keeps the current column, so moving between rows does not jump across columns. With no
    // current cell it takes column 1, as gridReturn does.
    const int column = cur.isValid() ? cur.column() : qMin(1, columns - 1);
    const QModelIndex target = viewIndex(DBGrid1, ADOQuery1->gridModel(), row, column);
    // A row that no proxy shows, or that is not yet in the grid, gives an invalid index and leaves
    // the grid as it is.
    if (!target.isValid())
        return;
    m_syncingRow = true;
    DBGrid1->setCurrentIndex(target);
    DBGrid1->scrollTo(target);
    m_syncingRow = false;
}

// Pushes the text of an open cell editor into the model without closing the editor. Only direct
// children of the viewport are searched, and hidden line edits are skipped.
void TTabulonFrm::commitGridEdit()
{
    // The cell editor is a line edit on the grid's viewport while a cell is being edited.
    for (QLineEdit* cell : DBGrid1->viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        if (!cell->isHidden())
            emit DBGrid1->itemDelegate()->commitData(cell);
}

void TTabulonFrm::DBGrid1CellClick(const QModelIndex&)
{
    GridToData();
}
