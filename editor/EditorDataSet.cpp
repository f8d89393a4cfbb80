#include "EditorDataSet.h"

#include "EditorGridModel.h"
#include "db/DataSetModel.h"
#include "db/Query.h"

#include <climits>

EditorDataSet::EditorDataSet(const QString& connectionName, const SqlDialect& dialect, QObject* parent)
    : QObject(parent), m_connectionName(connectionName), m_dialect(&dialect)
{
    m_model = new DataSetModel(connectionName, this);
    m_grid = new EditorGridModel(m_model, this);
    connect(m_grid, &EditorGridModel::cellEdited, this, &EditorDataSet::cellEdited);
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
    ++m_generation;
    m_statement = statement;
    m_pending.clear();
    m_open = false;
    m_count = 0;
    m_row = -1;
    try {
        m_count = countRows();
        m_model->setQuery(statement);
        if (!m_model->canFetchMore({}) || m_model->rowCount() > m_count)
            m_count = m_model->rowCount();
    } catch (...) {
        m_model->clear();
        m_count = 0;
        emit currentRowChanged(-1);
        throw;
    }
    m_open = true;
    applyColumnTypes();
    m_row = m_count > 0 ? 0 : -1;
    emit reopened();
    emit currentRowChanged(m_row);
}

int EditorDataSet::countRows() const
{
    Query count(m_connectionName);
    count.setSql(dialect().countOf(m_statement));
    count.open();
    return count.isEmpty() ? 0 : count.value(0).toInt();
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
    m_count = 0;
    m_row = -1;
    emit currentRowChanged(-1);
}

int EditorDataSet::recordCount() const
{
    return m_open ? m_count - m_grid->deletedCount() : 0;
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
    return m_model->rowCount() - m_grid->deletedCount();
}

bool EditorDataSet::readOn(int row)
{
    // The progress handler may let events through: a statement run meanwhile
    // (a new generation) ends this read.
    const int generation = m_generation;
    bool cancelled = false;
    m_grid->beginBulk();
    while (fetchedCount() <= row && m_model->canFetchMore({})) {
        m_model->fetchMore({});
        if (m_progress && !m_progress(m_model->rowCount(), qMax(m_count, m_model->rowCount()))) {
            cancelled = true;
            break;
        }
        if (generation != m_generation) {
            cancelled = true;
            break;
        }
    }
    m_grid->endBulk();
    if (m_progress)
        m_progress(-1, -1);   // done
    return !cancelled;
}

bool EditorDataSet::ensureFetched(int row)
{
    if (row < m_grid->rowCount())
        return true;
    const int generation = m_generation;
    const bool read = readOn(row);
    if (generation != m_generation)
        return false;
    if (!m_model->canFetchMore({}))
        m_count = m_model->rowCount();   // the cursor's end is the last word on the count
    return read && row < m_grid->rowCount();
}

bool EditorDataSet::fetchAll()
{
    if (!m_open)
        return true;
    ensureFetched(INT_MAX - 1);
    return !m_model->canFetchMore({});
}

void EditorDataSet::setRow(int row)
{
    if (isEditing() && row != m_row) {
        try {
            post();
        } catch (const DbError& e) {
            cancel();
            emit postFailed(e.message());
        }
    }
    m_row = row;
    emit currentRowChanged(m_row);
}

void EditorDataSet::moveTo(int row)
{
    if (!m_open || recordCount() == 0)
        return;
    row = qBound(0, row, recordCount() - 1);
    const int generation = m_generation;
    if (!ensureFetched(row)) {
        if (generation != m_generation || fetchedCount() == 0)
            return;
        row = qBound(0, row, fetchedCount() - 1);
    }
    row = qMin(row, qMax(0, recordCount() - 1));
    setRow(row);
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
    moveTo(m_row + 1);
}

void EditorDataSet::last()
{
    moveTo(recordCount() - 1);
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
    if (row < 0 || row >= recordCount() || !ensureFetched(row))
        return {};
    return m_grid->cellValue(row, column);
}

void EditorDataSet::setPending(const QString& field, const QVariant& value)
{
    const int column = fieldIndex(field);
    if (m_row < 0 || column < 0)
        return;
    m_pending.insert(m_model->columnNames().at(column), value);
    m_grid->setPending(m_row, column, value);
}

void EditorDataSet::cellEdited(int row, int column, const QVariant& value)
{
    if (row != m_row)
        moveTo(row);
    if (row != m_row)
        return;
    setPending(m_model->columnNames().value(column), value);
}

void EditorDataSet::post()
{
    if (m_pending.isEmpty())
        return;
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("没有可以保存的表格"), m_statement);
    QStringList sets;
    QMap<QString, QVariant> params;
    QHash<int, QVariant> written;
    int i = 0;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it, ++i) {
        const InputValue in = dialect().convertInput(fieldType(it.key()), it.value().toString());
        if (!in.ok)
            throw DbError(in.error, m_statement);
        const QString p = QStringLiteral(":B%1").arg(i);
        sets << it.key() + '=' + p;
        params.insert(p, in.value);
        written.insert(fieldIndex(it.key()), in.value);
    }
    params.insert(QStringLiteral(":A"), value(QStringLiteral("编号")));
    Query::exec(m_connectionName,
                {QStringLiteral("update  ") + m_updateTable + QStringLiteral("  set  ") + sets.join(',')
                 + QStringLiteral("  where  编号=:A")},
                params);
    m_grid->setPosted(m_row, written);
    cancel();
}

void EditorDataSet::cancel()
{
    m_pending.clear();
    m_grid->clearPending();
}

void EditorDataSet::deleteCurrent()
{
    if (m_row < 0)
        return;
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("没有可以删除的表格"), m_statement);
    Query::exec(m_connectionName,
                {QStringLiteral("delete  from  ") + m_updateTable + QStringLiteral("  where  编号=:A")},
                {{QStringLiteral(":A"), value(QStringLiteral("编号"))}});
    m_pending.clear();
    m_grid->removeRow(m_row);
    const int n = recordCount();
    int row = qMin(m_row, n - 1);
    if (row >= 0 && !ensureFetched(row))
        row = fetchedCount() - 1;
    m_row = row;
    emit currentRowChanged(m_row);
}
