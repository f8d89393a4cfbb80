/*
 * Keeps the rows of a word-and-code query in memory for a two-column grid and writes row changes
 * back to the queried table. open runs the statement and learns the table from its from clause,
 * the word column from the first result column and the code column by the name 简码. Edits through
 * setData only mark a row dirty. post then writes one dirty row by insert or update, cancel
 * reverts it, and remove deletes a row at once. Existing rows are found in the table by their 编号
 * key, which keyOf looks up from the last stored word and code when it is not yet known.
 */
#include "VocabularyModel.h"

#include "db/Query.h"
#include "platform/TextUtil.h"

#include <QRegularExpression>

namespace {
const QString kCode = QStringLiteral("简码");
}

VocabularyModel::VocabularyModel(const QString& connection, QObject* parent)
    : QAbstractTableModel(parent), m_connection(connection) {}

QString VocabularyModel::tableOf(const QString& statement)
{
    // Takes the first word after "from" in any letter case, up to whitespace, a comma, a semicolon
    // or a parenthesis. For example, "select w, 简码 from words where ..." gives "words". A name
    // that isPlainIdentifier rejects gives an empty table name.
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([^\\s,;()]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(statement);
    if (!m.hasMatch())
        return {};
    const QString name = m.captured(1);
    return TextUtil::isPlainIdentifier(name, true) ? name : QString();
}

void VocabularyModel::open(const QString& statement)
{
    // State is cleared inside the reset so a failed open does not keep the previous statement's
    // table or columns.
    beginResetModel();
    m_rows.clear();
    m_table = tableOf(statement);
    m_wordColumn.clear();
    m_hasCode = false;
    try {
        Query q(m_connection);
        q.setSql(statement);
        q.open();
        const QStringList columns = q.columnNames();
        // The word column is known only when the first column's name is a plain identifier, while
        // the word itself is always read from column 0.
        if (!columns.isEmpty() && TextUtil::isPlainIdentifier(columns.first(), false))
            m_wordColumn = columns.first();
        const int codeColumn = q.columnIndex(kCode);
        m_hasCode = codeColumn >= 0;
        for (q.first(); !q.eof(); q.next()) {
            Row r;
            r.word = r.storedWord = q.text(0);
            // Each row starts clean, with its stored copies equal to the values read; without a 简码
            // column the code is empty.
            r.code = r.storedCode = codeColumn >= 0 ? q.text(codeColumn) : QString();
            m_rows << r;
        }
    } catch (...) {
        // A failure still ends the reset before the error goes on to the caller, so views are not
        // left inside it.
        endResetModel();
        throw;
    }
    endResetModel();
}

QString VocabularyModel::word(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).word : QString();
}

QString VocabularyModel::code(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).code : QString();
}

bool VocabularyModel::isDirty(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).dirty;
}

int VocabularyModel::dirtyRow() const
{
    // Returns the first changed row, or -1 when there is none.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).dirty)
            return i;
    }
    return -1;
}

int VocabularyModel::appendRow(const QString& word, const QString& code)
{
    const int row = int(m_rows.size());
    // A new row is dirty and not yet in the table; post inserts it and cancel drops it.
    beginInsertRows({}, row, row);
    Row r;
    r.word = word;
    r.code = code;
    r.isNew = true;
    r.dirty = true;
    m_rows << r;
    endInsertRows();
    return row;
}

void VocabularyModel::checkWritable() const
{
    if (!canWrite())
        throw DbError(QStringLiteral("这个词汇表不能修改：查询语句没有给出表名、词汇列和简码列"));
}

qlonglong VocabularyModel::keyOf(const Row& r) const
{
    // A key already known is reused. Otherwise 编号 is looked up by the word and code last stored,
    // not by the edited ones.
    if (r.key >= 0)
        return r.key;
    Query q(m_connection);
    q.setSql(QStringLiteral("select 编号 from ") + m_table + QStringLiteral(" where ") + m_wordColumn
             + QStringLiteral("=:A and ") + kCode + QStringLiteral("=:B"));
    q.setParam(QStringLiteral("A"), r.storedWord);
    q.setParam(QStringLiteral("B"), r.storedCode);
    q.open();
    // Exactly one matching row is required. None means the row changed or went away, and several
    // leave the target unclear; either case throws DbError with the query text.
    if (q.recordCount() != 1)
        throw DbError(q.recordCount() == 0
                          ? QStringLiteral("找不到要修改的词汇“%1”，它可能已被别人修改或删除").arg(r.storedWord)
                          : QStringLiteral("表中有多行词汇“%1”（简码%2），无法确定要修改哪一行")
                                .arg(r.storedWord, r.storedCode),
                      q.sqlText());
    return q.value(0).toLongLong();
}

void VocabularyModel::post(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row).dirty)
        return;
    // Throws before any write when the statement gave no usable table, word column or code column.
    checkWritable();
    Row& r = m_rows[row];
    if (r.isNew) {
        Query::exec(m_connection,
                    {QStringLiteral("insert into ") + m_table + QStringLiteral(" (") + m_wordColumn + ','
                     + kCode + QStringLiteral(") values (:A,:B)")},
                    {{QStringLiteral("A"), r.word}, {QStringLiteral("B"), r.code}});
        // The key of the inserted row is read back as the largest 编号 with this word and code; if
        // none comes back, -1 leaves keyOf to look it up later.
        Query q(m_connection);
        q.setSql(QStringLiteral("select max(编号) from ") + m_table + QStringLiteral(" where ") + m_wordColumn
                 + QStringLiteral("=:A and ") + kCode + QStringLiteral("=:B"));
        q.setParam(QStringLiteral("A"), r.word);
        q.setParam(QStringLiteral("B"), r.code);
        q.open();
        r.key = q.value(0).isNull() ? -1 : q.value(0).toLongLong();
        r.isNew = false;
    } else {
        // The update goes by key, so a changed word or code is written over the row found by the
        // old values.
        const qlonglong key = keyOf(r);
        Query::exec(m_connection,
                    {QStringLiteral("update ") + m_table + QStringLiteral(" set ") + m_wordColumn
                     + QStringLiteral("=:A, ") + kCode + QStringLiteral("=:B where 编号=:C")},
                    {{QStringLiteral("A"), r.word}, {QStringLiteral("B"), r.code}, {QStringLiteral("C"), key}});
        r.key = key;
    }
    // The stored copies follow the edit only after the write succeeds; a throw above leaves the
    // row dirty for another try or a cancel.
    r.storedWord = r.word;
    r.storedCode = r.code;
    r.dirty = false;
    emit dataChanged(index(row, 0), index(row, 1));
}

void VocabularyModel::cancel(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row).dirty)
        return;
    // A row that was never stored is removed entirely rather than reverted.
    if (m_rows.at(row).isNew) {
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
        return;
    }
    Row& r = m_rows[row];
    r.word = r.storedWord;
    r.code = r.storedCode;
    r.dirty = false;
    emit dataChanged(index(row, 0), index(row, 1));
}

void VocabularyModel::remove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Only stored rows touch the database; a failed lookup or delete throws before the row leaves
    // the list.
    if (!m_rows.at(row).isNew) {
        checkWritable();
        const qlonglong key = keyOf(m_rows.at(row));
        Query::exec(m_connection,
                    {QStringLiteral("delete from ") + m_table + QStringLiteral(" where 编号=:A")},
                    {{QStringLiteral("A"), key}});
    }
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

int VocabularyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int VocabularyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant VocabularyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row& r = m_rows.at(index.row());
    return index.column() == 0 ? r.word : r.code;
}

bool VocabularyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_rows.size())
        return false;
    Row& r = m_rows[index.row()];
    // Any column other than 0 edits the code.
    QString& field = index.column() == 0 ? r.word : r.code;
    // Writing an unchanged value succeeds without marking the row dirty.
    if (field == value.toString())
        return true;
    field = value.toString();
    r.dirty = true;
    emit dataChanged(index, index);
    return true;
}

QVariant VocabularyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section == 0 ? QStringLiteral("词汇") : QStringLiteral("简码");
}

Qt::ItemFlags VocabularyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every cell is editable; when editing starts depends on the view's edit triggers.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}
