/*
 * Gives the record editor a current row, navigation and guarded saving of grid edits over a paged
 * DataSetModel, seen through an EditorGridModel that hides deleted rows and overlays edits. open()
 * and close() bump a generation counter, so a wait or a move begun under an older statement
 * notices the change and stops. Reading past the rows the grid holds first waits for the
 * background count, then asks the grid to expose more rows. Grid edits come back through
 * cellEdited, collect in m_pending by column name, and are written by post() when the current row
 * moves on or when the save command calls it.
 */
#include "EditorDataSet.h"

#include "db/InputConversion.h"
#include <QDateTime>

#include "EditorGridModel.h"
#include "db/DataSetModel.h"
#include "db/Query.h"

#include <climits>

EditorDataSet::EditorDataSet(const QString& connectionName, const SqlDialect& dialect, QObject* parent)
    : QObject(parent), m_connectionName(connectionName), m_dialect(&dialect)
{
    m_model = new DataSetModel(connectionName, this);
    // 编号 is also the column that setRow() and post() read as the row's key.
    m_model->setUniqueKey(QStringLiteral("编号"));
    m_model->setBackgroundCount(true);
    m_grid = new EditorGridModel(m_model, this);
    connect(m_grid, &EditorGridModel::cellEdited, this, &EditorDataSet::cellEdited);
    // The count is passed on net of the rows the grid has dropped, and only while a statement is
    // open, so a count that arrives after close() or a failed open is ignored; for example, 120
    // counted with 2 dropped reports 118.
    connect(m_model, &DataSetModel::countKnown, this, [this] {
        if (m_open)
            emit countKnown(m_model->rowCount() - m_grid->deletedCount());
    });
    connect(m_model, &DataSetModel::readFailed, this, &EditorDataSet::readFailed);
}

EditorDataSet::~EditorDataSet() = default;

QAbstractItemModel* EditorDataSet::gridModel() const
{
    return m_grid;
}

void EditorDataSet::setFieldTypes(const QMap<QString, FieldType>& types)
{
    m_types.clear();
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        m_types.insert(it.key().toUpper(), it.value());
    applyColumnTypes();
}

void EditorDataSet::applyColumnTypes()
{
    QList<FieldType> byColumn;
    for (const QString& name : m_model->columnNames())
        byColumn << fieldType(name);
    m_grid->setColumnTypes(byColumn);
}

FieldType EditorDataSet::fieldType(const QString& field) const
{
    return m_types.value(field.toUpper(), FieldType::Unknown);
}

void EditorDataSet::setEditable(bool editable)
{
    m_grid->setEditable(editable);
}

void EditorDataSet::open(const QString& statement)
{
    // Bumping the generation first makes any wait or move still running under the old statement
    // see a different number and give up.
    ++m_generation;
    m_statement = statement;
    m_pending.clear();
    m_open = false;
    m_row = -1;
    try {
        m_model->setDialect(&dialect());
        m_model->setQuery(statement);
    } catch (...) {
        m_model->clear();
        emit currentRowChanged(-1);
        throw;
    }
    m_open = true;
    applyColumnTypes();
    // The grid already shows the first rows read, so the current row is 0 unless the result is
    // empty.
    m_row = m_grid->rowCount() > 0 ? 0 : -1;
    emit reopened();
    emit currentRowChanged(m_row);
    // A count the model learned during setQuery came while m_open was still false, so the lambda
    // dropped it; it is reported here instead.
    if (m_model->isCountKnown())
        emit countKnown(m_model->rowCount());
}

void EditorDataSet::reopen()
{
    if (!m_statement.isEmpty())
        open(m_statement);
}

void EditorDataSet::close()
{
    ++m_generation;
    m_pending.clear();
    m_model->clear();
    m_open = false;
    m_row = -1;
    emit currentRowChanged(-1);
}

bool EditorDataSet::waitForCount() const
{
    if (m_model->isCountKnown())
        return true;
    // The progress handler may let events through: a statement run meanwhile
    // (a new generation) ends the wait.
    const int generation = m_generation;
    // The wait goes on only while the handler, if there is one, agrees and no newer statement has
    // been opened; either condition failing ends it.
    const bool known = m_model->waitForCount([this, generation] {
        if (m_progress && !m_progress(0, 0))
            return false;
        return generation == m_generation;
    });
    // The handler gets (-1, -1) after every wait it saw, including one that was given up.
    if (m_progress)
        m_progress(-1, -1);   // done
    // A count that arrived for a newer statement is not a success for this wait.
    return known && generation == m_generation;
}

int EditorDataSet::recordCount() const
{
    if (!m_open)
        return 0;
    waitForCount();
    return m_grid->rowCount();
}

bool EditorDataSet::isCountKnown() const
{
    return m_model->isCountKnown();
}

bool EditorDataSet::isEmpty() const
{
    // A grid that holds rows is not empty, with no wait; only an empty grid waits for the count,
    // since the first page may still be coming.
    if (m_grid->rowCount() > 0)
        return false;
    return recordCount() == 0;
}

QStringList EditorDataSet::fieldNames() const
{
    return m_model->columnNames();
}

int EditorDataSet::fieldIndex(const QString& name) const
{
    return m_model->columnIndex(name);
}

int EditorDataSet::fetchedCount() const
{
    return m_grid->rowCount();
}

QString EditorDataSet::lastReadError() const
{
    return m_model->lastError();
}

bool EditorDataSet::ensureFetched(int row)
{
    if (row < m_grid->rowCount())
        return true;
    if (!m_open)
        return false;
    if (!m_model->isCountKnown())
        waitForCount();
    // The grid first exposes source rows it has not yet announced, and only when there are none
    // does it have the source read the next page.
    m_grid->fetchMore({});   // rows the source holds that the grid has not shown yet
    return row < m_grid->rowCount();
}

bool EditorDataSet::fetchAll()
{
    if (!m_open)
        return true;
    // A closed data set counts as fully fetched; the result reports whether the count became
    // known, not how many rows the grid holds.
    const bool known = waitForCount();
    m_grid->fetchMore({});
    return known;
}

void EditorDataSet::setRow(int row)
{
    if (isEditing() && row != m_row) {
        // Moving on writes the row's edits, but never over another's change.
        const qlonglong key = value(QStringLiteral("编号")).toLongLong();
        try {
            // post() writes only if the row still matches the loaded version. There are three
            // outcomes: it is written; another operator changed it, so their version is shown and
            // named; or it is gone, so the edits are dropped.
            const RecordWrites::GuardedWrite w = post(loadedRow());
            if (w.state == RowGuard::State::Changed && !w.written) {
                takeVersion(w.current);
                emit postFailed(QStringLiteral("编号为%1的数据在您读取之后已被%2修改，您在表格中的修改没有保存，表格中显示的是修改后的数据。")
                                    .arg(key)
                                    .arg(w.otherOperator.isEmpty() ? QStringLiteral("其他用户") : w.otherOperator));
            } else if (!w.written) {
                cancel();
                emit postFailed(QStringLiteral("编号为%1的数据已经不存在，您在表格中的修改没有保存。").arg(key));
            }
        } catch (const DbError& e) {
            // A DbError drops the pending edits as well, so the move goes ahead with no edits left
            // behind.
            cancel();
            emit postFailed(e.message());
        }
    }
    // The row changes even when the edits could not be written.
    m_row = row;
    emit currentRowChanged(m_row);
}

void EditorDataSet::moveTo(int row)
{
    if (!m_open)
        return;
    row = qMax(0, row);
    const int generation = m_generation;
    ensureFetched(row);
    // ensureFetched may wait and let events run. If a new statement was opened meanwhile, or the
    // grid is empty, the move is abandoned.
    if (generation != m_generation || m_grid->rowCount() == 0)
        return;
    // The clamp lets last() pass INT_MAX. With a 50-row result, ensureFetched waits for the count,
    // the grid exposes all 50 rows, and the current row becomes 49.
    setRow(qMin(row, m_grid->rowCount() - 1));
}

void EditorDataSet::first()
{
    moveTo(0);
}

void EditorDataSet::prior()
{
    moveTo(qMax(0, m_row - 1));
}

void EditorDataSet::next()
{
    // At the last row this clamps back to the same row, and currentRowChanged is still emitted;
    // from -1 it goes to row 0.
    moveTo(m_row + 1);
}

void EditorDataSet::last()
{
    moveTo(INT_MAX);
}

QVariant EditorDataSet::value(int column) const
{
    return m_row < 0 ? QVariant() : m_grid->cellValue(m_row, column);
}

QVariant EditorDataSet::value(const QString& field) const
{
    return value(fieldIndex(field));
}

QList<QVariant> EditorDataSet::currentRow() const
{
    QList<QVariant> out;
    for (int c = 0; c < m_model->columnCount(); ++c)
        out << value(c);
    return out;
}

QVariant EditorDataSet::valueAt(int row, int column)
{
    if (row < 0 || !m_open || !ensureFetched(row))
        return {};
    return m_grid->cellValue(row, column);
}

void EditorDataSet::setPending(const QString& field, const QVariant& value)
{
    const int column = fieldIndex(field);
    if (m_row < 0 || column < 0)
        return;
    // Pending edits are keyed by the model's own column name, however the caller spelled the
    // field, so fieldType() and post() see one spelling.
    m_pending.insert(m_model->columnNames().at(column), value);
    m_grid->setPending(m_row, column, value);
}

void EditorDataSet::cellEdited(int row, int column, const QVariant& value)
{
    // An edit on another row first moves there, which posts the current row's edits; if the move
    // does not land (a new statement opened during a wait), the edit is dropped.
    if (row != m_row)
        moveTo(row);
    if (row != m_row)
        return;
    setPending(m_model->columnNames().value(column), value);
}

RowGuard::Loaded EditorDataSet::loadedRow() const
{
    RowGuard::Loaded row{fieldNames(), {}};
    for (int c = 0; c < row.columns.size(); ++c)
        row.values << (m_row < 0 ? QVariant() : m_grid->loadedValue(m_row, c));
    return row;
}

RowGuard::Loaded EditorDataSet::withPending(const RowGuard::Loaded& row) const
{
    RowGuard::Loaded edited = row;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        // Pending columns that are not in the given row are skipped.
        const int c = edited.columns.indexOf(it.key());
        if (c >= 0)
            edited.values[c] = it.value();
    }
    return edited;
}

RecordWrites::GuardedWrite EditorDataSet::post(const RowGuard::Loaded& loaded)
{
    // With nothing pending, the result says Unchanged and written without touching the database.
    if (m_pending.isEmpty())
        return {RowGuard::State::Unchanged, {}, {}, true, {}};
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("没有可以保存的表格"), m_statement);
    QList<RecordWrites::TypedValue> typed;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        RecordWrites::TypedValue v;
        v.column = it.key();
        v.type = fieldType(it.key());
        // Each value goes as its text together with the field's type.
        v.text = it.value().toString();
        typed.append(v);
    }
    // Every write stamps the row, so that another operator's save sees the change.
    const RecordWrites::GuardedWrite w = RecordWrites::saveLoaded(
        m_connectionName, dialect(), m_updateTable, value(QStringLiteral("编号")).toLongLong(), typed,
        QDateTime::currentDateTime(), loaded, m_operatorName ? m_operatorName() : QString(), false);
    // Only a written row replaces the grid's values; otherwise the edits stay pending for the
    // caller to handle.
    if (w.written)
        takeVersion(w.after);
    return w;
}

void EditorDataSet::takeVersion(const QList<QVariant>& values)
{
    QHash<int, QVariant> stored;
    for (int c = 0; c < values.size(); ++c)
        stored.insert(c, values.at(c));
    // setPosted overlays the stored values on the current row, and cancel() then drops the edits,
    // so the grid shows the stored version.
    m_grid->setPosted(m_row, stored);
    cancel();
}

void EditorDataSet::cancel()
{
    m_pending.clear();
    m_grid->clearPending();
}

void EditorDataSet::dropCurrent()
{
    if (m_row < 0)
        return;
    m_pending.clear();
    m_grid->removeRow(m_row);
    // If the removed row was the grid's last, reading on may bring the next row into its place;
    // otherwise the row clamps. For example, with 10 rows and row 9 removed, 9 rows remain and the
    // current row becomes 8, or -1 once the grid is empty.
    if (m_row >= m_grid->rowCount())
        ensureFetched(m_row);
    m_row = qMin(m_row, m_grid->rowCount() - 1);
    emit currentRowChanged(m_row);
}
