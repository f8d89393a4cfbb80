/*
 * Keeps an in-memory copy of the rows of Bsys_<name> behind the definition grid and writes each
 * edited row back on its own. Each row holds values in shown form (flags as bool) and original
 * values used to find the stored row again. At most one row is pending. setData marks it, and
 * editing another row posts it first. post inserts a new row or rewrites an old one, cancel
 * restores or drops it, and a refused row keeps its text, with the reason shown as tooltip and
 * background.
 */
#include "DefinitionModel.h"

#include "db/DbError.h"
#include "db/FieldDef.h"
#include "db/Query.h"
#include "tabledesign/SchemaOperations.h"

#include <QColor>
#include <QSqlDatabase>
#include <QSqlError>

namespace {

// Parameter names of the insert, in the table's column order, and the grid column of each.
struct InsertColumn {
    const char* param;
    int column;
};
// Maps each named parameter, in the insert's column order, to its grid column. The insert puts
// 计算公式 before the two later flags, unlike fieldName's order.
const InsertColumn kInsertColumns[] = {
    {"A", DefinitionModel::No},        {"B", DefinitionModel::Name},      {"C", DefinitionModel::Type},
    {"D", DefinitionModel::Width},     {"E", DefinitionModel::Decimals},  {"F", DefinitionModel::AllowNull},
    {"G", DefinitionModel::Formula},   {"H", DefinitionModel::Visible},   {"I", DefinitionModel::Chinese},
};

bool isTrue(const QVariant& v)
{
    // A bool is taken as is. Otherwise a trimmed, lower-cased "1", "true" or "-1" is true, and
    // anything else, such as "yes" or "0", is false.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("-1");
}

// What a cell holds, as the table stores it: numbers for 编号 and the flags,
// texts otherwise; an empty text is no value.
QVariant stored(int column, const QVariant& v)
{
    // Example: a flag "true" becomes 1, 编号 "7" becomes 7 and "x" becomes 0, and an empty 字段名称
    // becomes null.
    if (v.isNull())
        return {};
    if (DefinitionModel::isFlag(column))
        return isTrue(v) ? 1 : 0;
    if (column == DefinitionModel::No)
        return v.toInt();
    const QString text = v.toString();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QList<QVariant> storedRow(const QList<QVariant>& values)
{
    QList<QVariant> out;
    // Conversion goes by position, so values must be in grid column order.
    for (int c = 0; c < values.size(); ++c)
        out << stored(c, values[c]);
    return out;
}

} // namespace

// Returns the first problem checkDefinitions finds in a lone definition of this name, or an empty
// text.
QString DefinitionModel::fieldNameProblem(const QString& name)
{
    FieldDef d;
    d.name = name;
    d.type = QStringLiteral("Int");   // a type whose width plays no part: only the name is looked at
    return SchemaOperations::checkDefinitions({d});
}

DefinitionModel::DefinitionModel(const QString& connectionName, QObject* parent)
    : QAbstractTableModel(parent), m_connectionName(connectionName)
{
}

QString DefinitionModel::fieldName(int column)
{
    static const QStringList names{QStringLiteral("编号"),     QStringLiteral("字段名称"), QStringLiteral("字段类型"),
                                   QStringLiteral("字段宽度"), QStringLiteral("小数位"),   QStringLiteral("允许为空"),
                                   QStringLiteral("是否可见"), QStringLiteral("是否汉字输入"), QStringLiteral("计算公式")};
    // A column outside the list gives an empty text.
    return names.value(column);
}

void DefinitionModel::load(const QString& name)
{
    Query q(m_connectionName);
    // The query is opened before beginResetModel, so if opening throws, the current rows and name
    // stay as they were.
    q.setSql(QStringLiteral("select  *  from Bsys_") + name + QStringLiteral(" order  by  编号"));
    q.open();
    beginResetModel();
    m_name = name;
    m_rows.clear();
    m_pending = -1;
    for (q.first(); !q.eof(); q.next()) {
        Row row;
        for (int c = 0; c < ColumnCount; ++c) {
            const QVariant raw = q.value(fieldName(c));
            // original keeps the read value, with a null turned into an invalid QVariant, so
            // whereOriginal can match it later with "is null".
            row.original << (raw.isNull() ? QVariant() : raw);
            QVariant shown = stored(c, raw);
            if (isFlag(c) && !shown.isNull())
                shown = shown.toInt() != 0;
            row.values << shown;
        }
        m_rows << row;
    }
    endResetModel();
}

void DefinitionModel::reload()
{
    if (isLoaded())
        load(m_name);
}

void DefinitionModel::clear()
{
    beginResetModel();
    m_name.clear();
    m_rows.clear();
    m_pending = -1;
    endResetModel();
}

int DefinitionModel::appendRow()
{
    // Nothing is written here. The new row, with flags true and all else empty, only becomes
    // pending until post inserts it.
    if (!isLoaded())
        return -1;
    const int at = int(m_rows.size());
    Row row;
    for (int c = 0; c < ColumnCount; ++c)
        row.values << (isFlag(c) ? QVariant(true) : QVariant());
    row.isNew = true;
    beginInsertRows({}, at, at);
    m_rows << row;
    endInsertRows();
    m_pending = at;
    return at;
}

void DefinitionModel::insertRow(const QList<QVariant>& values, bool alreadyStored) const
{
    QStringList params;
    QMap<QString, QVariant> bound;
    for (const InsertColumn& c : kInsertColumns) {
        params << QStringLiteral(":") + QLatin1String(c.param);
        // alreadyStored passes the values through unchanged, as rewrite does when it puts original
        // rows back.
        bound.insert(QLatin1String(c.param), alreadyStored ? values[c.column] : stored(c.column, values[c.column]));
    }
    Query::exec(m_connectionName,
                {QStringLiteral("insert  into  ") + table()
                     + QStringLiteral("  (编号,字段名称,字段类型,字段宽度,小数位,允许为空,计算公式,是否可见,是否汉字输入)"),
                 QStringLiteral("  values (") + params.join(',') + ')'},
                bound);
}

QString DefinitionModel::whereOriginal(const Row& row, QMap<QString, QVariant>* bound)
{
    QStringList where;
    for (int c = 0; c < ColumnCount; ++c) {
        // A null original is matched with "is null" because "=" never matches a null.
        if (row.original[c].isNull()) {
            where << fieldName(c) + QStringLiteral(" is null");
        } else {
            // Example: an original {3, "金额", null, …} gives "编号=:W0 and 字段名称=:W1 and 字段类型 is null
            // and …".
            const QString p = QStringLiteral("W%1").arg(c);
            where << fieldName(c) + QStringLiteral("=:") + p;
            bound->insert(p, row.original[c]);
        }
    }
    return QStringLiteral("  where  ") + where.join(QStringLiteral("  and  "));
}

// Changes (or, without a replacement, deletes) one stored row in one transaction.
// Rows alike in every value cannot be told apart by the engine: then all of
// them are taken out and all but one put back.
void DefinitionModel::rewrite(const Row& row, const QList<QVariant>* replacement) const
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // When the engine starts no transaction, the statements still run, just without rollback.
    const bool inTransaction = db.transaction();
    try {
        QMap<QString, QVariant> bound;
        const QString where = whereOriginal(row, &bound);
        Query count(m_connectionName);
        count.setSql({QStringLiteral("select  count(*)  from  ") + table(), where});
        for (auto it = bound.cbegin(); it != bound.cend(); ++it)
            count.setParam(it.key(), it.value());
        count.open();
        const int n = count.value(0).toInt();
        // Zero matches means the stored row no longer holds the original values. It is refused
        // with a request to refresh.
        if (n == 0)
            throw DbError(QStringLiteral("这一行在表格中已经找不到了（可能已被修改或删除），请刷新后再试。"));
        // A single match can be updated in place, with its new values bound as N0, N1 and so on.
        if (n == 1 && replacement) {
            QStringList sets;
            for (int c = 0; c < ColumnCount; ++c) {
                const QString p = QStringLiteral("N%1").arg(c);
                sets << fieldName(c) + QStringLiteral("=:") + p;
                bound.insert(p, stored(c, (*replacement)[c]));
            }
            Query::exec(m_connectionName, {QStringLiteral("update  ") + table(), QStringLiteral("  set  ") + sets.join(','), where},
                        bound);
        } else {
            // Example: three identical rows and a replacement. All three are deleted, two
            // originals are inserted again, and the replacement is inserted, leaving three rows
            // with one changed. With no replacement, one of the three is gone.
            Query::exec(m_connectionName, {QStringLiteral("delete  from  ") + table(), where}, bound);
            for (int i = 1; i < n; ++i)
                insertRow(row.original, true);
            if (replacement)
                insertRow(*replacement);
        }
    } catch (...) {
        if (inTransaction)
            db.rollback();
        throw;
    }
    // A failed commit is reported with the engine's text.
    if (inTransaction && !db.commit())
        throw DbError(DbError::engineText(db.lastError()));
}

bool DefinitionModel::post(QString* error)
{
    if (m_pending < 0)
        return true;
    Row& row = m_rows[m_pending];
    const int at = m_pending;
    // A refused row stays as typed and is marked until it is put right or cancelled.
    const auto refuse = [&](const QString& reason) {
        m_refusal = reason;
        if (error)
            *error = reason;
        emitRowChanged(at);
        return false;
    };
    const QString name = row.values[Name].toString().trimmed();
    // An empty name skips this check here; rowProblem judges the row once it is no longer a new
    // pending row.
    if (!name.isEmpty()) {
        const QString problem = fieldNameProblem(name);
        if (!problem.isEmpty())
            return refuse(problem);
    }
    try {
        if (row.isNew)
            insertRow(row.values);
        else
            rewrite(row, &row.values);
    } catch (const DbError& e) {
        return refuse(e.message());
    }
    // original takes the stored form of what was just written, so the next rewrite's where clause
    // finds this row.
    row.original = storedRow(row.values);
    row.isNew = false;
    m_pending = -1;
    m_refusal.clear();
    emitRowChanged(at);
    return true;
}

void DefinitionModel::cancel()
{
    if (m_pending < 0)
        return;
    const int r = m_pending;
    m_pending = -1;
    m_refusal.clear();
    // A new row was never written, so cancelling just removes it from the grid.
    if (m_rows[r].isNew) {
        beginRemoveRows({}, r, r);
        m_rows.removeAt(r);
        endRemoveRows();
        return;
    }
    Row& row = m_rows[r];
    for (int c = 0; c < ColumnCount; ++c) {
        // The same conversion as load, so the row shows exactly what was read.
        QVariant shown = stored(c, row.original[c]);
        if (isFlag(c) && !shown.isNull())
            shown = shown.toInt() != 0;
        row.values[c] = shown;
    }
    emitRowChanged(r);
}

void DefinitionModel::deleteRow(int r)
{
    if (r < 0 || r >= m_rows.size())
        return;
    // If rewrite throws, the row stays in the grid, because removal comes after it.
    if (!m_rows[r].isNew)
        rewrite(m_rows[r], nullptr);
    if (m_pending == r) {
        m_pending = -1;
        m_refusal.clear();
    } else if (m_pending > r)
        --m_pending;
    beginRemoveRows({}, r, r);
    m_rows.removeAt(r);
    endRemoveRows();
}

QVariant DefinitionModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return {};
    return m_rows[row].values[column];
}

int DefinitionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DefinitionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

FieldDef DefinitionModel::definition(int row) const
{
    FieldDef d;
    // Texts are trimmed, width and decimals stay texts, and flags become bools.
    d.name = value(row, Name).toString().trimmed();
    d.type = value(row, Type).toString().trimmed();
    d.width = value(row, Width).toString().trimmed();
    d.decimals = value(row, Decimals).toString().trimmed();
    d.allowNull = value(row, AllowNull).toBool();
    d.formula = value(row, Formula).toString().trimmed();
    d.visible = value(row, Visible).toBool();
    d.chineseInput = value(row, Chinese).toBool();
    return d;
}

QString DefinitionModel::rowProblem(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // The pending row's refusal comes first. A new row still pending is not judged, and any other
    // row is checked on its own by checkDefinitions.
    if (row == m_pending && !m_refusal.isEmpty())
        return m_refusal;
    if (row == m_pending && m_rows[row].isNew)
        return {};   // still being typed
    return SchemaOperations::checkDefinitions({definition(row)});
}

int DefinitionModel::firstInvalidRow() const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (!rowProblem(r).isEmpty())
            return r;
    return -1;
}

QVariant DefinitionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::BackgroundRole || role == Qt::ToolTipRole) {
        const QString problem = rowProblem(index.row());
        if (problem.isEmpty())
            return {};
        // A row with a problem turns light red in every cell and shows the problem as its tooltip.
        return role == Qt::ToolTipRole ? QVariant(problem) : QVariant(QColor(255, 205, 205));
    }
    const QVariant v = value(index.row(), index.column());
    // Flag cells show only a check state, with no display text; EditRole gives the bool.
    if (isFlag(index.column())) {
        if (role == Qt::CheckStateRole)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::EditRole)
            return v;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v.isNull() ? QVariant(QString()) : v;
    return {};
}

bool DefinitionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    const int r = index.row();
    const int c = index.column();
    QVariant v;
    if (isFlag(c)) {
        if (role == Qt::CheckStateRole)
            v = value.toInt() == Qt::Checked;
        else if (role == Qt::EditRole)
            v = isTrue(value);
        else
            return false;
    } else {
        if (role != Qt::EditRole)
            return false;
        const QString text = value.toString();
        // Blank gives null and " 7 " gives 7. Text such as "12a" is refused and the cell keeps its
        // value.
        if (c == No) {
            bool ok = true;
            const int n = text.trimmed().toInt(&ok);
            if (!text.trimmed().isEmpty() && !ok)
                return false;
            v = text.trimmed().isEmpty() ? QVariant() : QVariant(n);
        } else {
            v = text.isEmpty() ? QVariant() : QVariant(text);
        }
    }
    // Both checks are needed: a null and a non-null value that compare equal still count as a
    // change.
    if (m_rows[r].values[c] == v && m_rows[r].values[c].isNull() == v.isNull())
        return true;
    // An edit of another row writes the pending one first, as leaving it does.
    if (m_pending >= 0 && m_pending != r) {
        QString reason;
        // If that post is refused, postFailed carries the reason and this edit is dropped.
        if (!post(&reason)) {
            emit postFailed(reason);
            return false;
        }
    }
    m_rows[r].values[c] = v;
    // Only memory changes here; the row reaches the table when post runs.
    m_pending = r;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags DefinitionModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (isFlag(index.column()))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant DefinitionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return fieldName(section);
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

void DefinitionModel::emitRowChanged(int row)
{
    // The whole row is signalled because background and tooltip depend on the row, not the cell.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
