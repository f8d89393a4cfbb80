#include "DataSetModel.h"

#include "ConnectionLoss.h"
#include "Query.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

DataSetModel::DataSetModel(const QString& connectionName, QObject* parent)
    : QAbstractTableModel(parent), m_connectionName(connectionName)
{
}

namespace {
QHash<QString, bool>& ownReaderPolicy()
{
    static QHash<QString, bool> policy;
    return policy;
}
int nextReaderNumber()
{
    static int n = 0;
    return ++n;
}
} // namespace

void DataSetModel::setOwnReaderConnection(const QString& connectionName, bool ownReader)
{
    ownReaderPolicy().insert(connectionName, ownReader);
}

DataSetModel::~DataSetModel()
{
    dropReader();
}

void DataSetModel::dropReader()
{
    m_cursor.reset();
    if (m_readerName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_readerName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_readerName);
    m_readerName.clear();
}

QSqlDatabase DataSetModel::readerDatabase() const
{
    if (!ownReaderPolicy().value(m_connectionName, false))
        return QSqlDatabase::database(m_connectionName, false);
    if (!m_readerName.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(m_readerName, false);
        if (db.isOpen())
            return db;
    }
    if (m_readerName.isEmpty()) {
        m_readerName = m_connectionName + QStringLiteral("#reader") + QString::number(nextReaderNumber());
        QSqlDatabase::cloneDatabase(m_connectionName, m_readerName);
    }
    QSqlDatabase db = QSqlDatabase::database(m_readerName, false);
    if (!db.open())
        throw DbError(DbError::engineText(db.lastError()), m_statement);
    return db;
}

void DataSetModel::clear()
{
    beginResetModel();
    m_cursor.reset();
    m_pages.clear();
    m_recent.clear();
    m_record = QSqlRecord();
    m_rowCount = 0;
    m_countKnown = false;
    m_atEnd = true;
    m_statement.clear();
    endResetModel();
}

void DataSetModel::setQuery(const QString& statement, const QMap<QString, QVariant>& params,
                            const QString& countStatement)
{
    beginResetModel();
    m_statement = statement;
    m_params.clear();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        m_params.insert(it.key().startsWith(':') ? it.key() : ':' + it.key(), it.value());
    m_countStatement = countStatement;
    m_pages.clear();
    m_recent.clear();
    m_cursor.reset();
    m_pagesRead = 0;
    m_rowCount = 0;
    m_countKnown = false;
    m_atEnd = false;
    try {
        if (!countStatement.isEmpty()) {
            Query count(m_connectionName);
            count.setSql(countStatement);
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                count.setParam(it.key(), it.value());
            count.open();
            m_rowCount = count.isEmpty() ? 0 : count.value(0).toInt();
            m_countKnown = true;
        }
        restartCursor();
        m_record = m_cursor->record();
        if (!m_countKnown) {
            Page first;
            readPage(0, &first);
            m_rowCount = int(first.size());
            m_atEnd = m_rowCount < PageSize;
            remember(0, std::move(first));
        }
    } catch (...) {
        m_cursor.reset();
        m_record = QSqlRecord();
        m_rowCount = 0;
        m_atEnd = true;
        endResetModel();
        throw;
    }
    endResetModel();
}

void DataSetModel::reload()
{
    if (!m_statement.isEmpty())
        setQuery(m_statement, m_params, m_countStatement);
}

void DataSetModel::restartCursor() const
{
    m_cursor.reset();
    // Through the connection layer: a reading connection the server closed is opened again.
    m_cursor = ConnectionLoss::execute(readerDatabase(), m_statement, true,
                                       [this](QSqlQuery& q) { Query::bindParams(q, m_statement, m_params); });
    m_cursorRow = 0;
}

bool DataSetModel::readPage(int pageIndex, Page* out) const
{
    const int start = pageIndex * PageSize;
    if (!m_cursor || m_cursorRow > start)
        restartCursor();
    while (m_cursorRow < start) {
        if (!m_cursor->next())
            return false;
        ++m_cursorRow;
    }
    const int n = m_record.count();
    while (out->size() < PageSize && m_cursor->next()) {
        Row row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row << m_cursor->value(c);
        out->append(std::move(row));
        ++m_cursorRow;
    }
    ++m_pagesRead;
    return true;
}

void DataSetModel::remember(int pageIndex, Page&& p) const
{
    m_pages.insert(pageIndex, std::move(p));
    m_recent.removeAll(pageIndex);
    m_recent.append(pageIndex);
    while (m_recent.size() > MaxCachedPages)
        m_pages.remove(m_recent.takeFirst());
}

const DataSetModel::Page* DataSetModel::page(int pageIndex) const
{
    auto it = m_pages.constFind(pageIndex);
    if (it != m_pages.cend()) {
        if (m_recent.last() != pageIndex) {
            m_recent.removeAll(pageIndex);
            m_recent.append(pageIndex);
        }
        return &*it;
    }
    Page p;
    try {
        readPage(pageIndex, &p);
    } catch (const DbError&) {
        return nullptr;   // a lost connection shows as empty cells; the next command reports it
    }
    remember(pageIndex, std::move(p));
    return &m_pages[pageIndex];
}

QStringList DataSetModel::columnNames() const
{
    QStringList out;
    for (int i = 0; i < m_record.count(); ++i)
        out << m_record.fieldName(i);
    return out;
}

QVariant DataSetModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_record.count())
        return {};
    const Page* p = page(row / PageSize);
    if (!p || row % PageSize >= p->size())
        return {};
    return p->at(row % PageSize).at(column);
}

QVariant DataSetModel::value(int row, const QString& column) const
{
    return value(row, columnIndex(column));
}

QList<QVariant> DataSetModel::rowValues(int row) const
{
    QList<QVariant> out;
    for (int c = 0; c < m_record.count(); ++c)
        out << value(row, c);
    return out;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_record.count();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant v = value(index.row(), index.column());
    if (role == Qt::DisplayRole && m_formatter)
        return m_formatter(index.column(), v);
    return v;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_record.count() ? QVariant(m_record.fieldName(section)) : QVariant();
    return section + 1;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_countKnown && !m_atEnd && !m_statement.isEmpty();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int pageIndex = m_rowCount / PageSize;
    Page p;
    try {
        readPage(pageIndex, &p);
    } catch (const DbError&) {
        m_atEnd = true;
        return;
    }
    const int got = int(p.size());
    if (got < PageSize)
        m_atEnd = true;
    if (got == 0)
        return;
    beginInsertRows({}, m_rowCount, m_rowCount + got - 1);
    m_rowCount += got;
    remember(pageIndex, std::move(p));
    endInsertRows();
}
