#include "TableImport.h"

#include "db/Query.h"
#include "db/journal/UndoJournal.h"
#include <QFileInfo>

#include "db/DbError.h"
#include "db/PreparedInsert.h"
#include "db/SqlDialect.h"
#include "platform/TextUtil.h"
#include "platform/spreadsheet/SheetStream.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace TableImport {

using namespace tabulon::spreadsheet;

namespace {

// Rows per insert statement: several rows per round trip, within every
// engine's limit on parameters (SQLite's oldest limit is 999).
constexpr int kMaxParams = 900;
constexpr int kMaxRowsPerInsert = 100;
constexpr int kTickRows = 256;

// engineCode: the engine's code where the database refused.
Outcome failed(const QString& detail, const QString& engineCode = {})
{
    Outcome o;
    o.status = Outcome::Failed;
    o.detail = detail;
    o.diskFull = DbError::isDiskFull(engineCode);
    return o;
}

Outcome cancelled()
{
    Outcome o;
    o.status = Outcome::Cancelled;
    return o;
}

// Empty, or white space only (as trimmed() sees it).
bool isBlank(const QString& s)
{
    for (const QChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

// The number of columns up to the last one that is not blank.
int usedWidth(const QStringList& cells)
{
    int width = int(cells.size());
    while (width > 0 && isBlank(cells.at(width - 1)))
        --width;
    return width;
}

// A converted row with its number in the sheet.
struct Record {
    qint64 sheetRow = 0;
    QVariantList values;
};

// Why the table and field names cannot be used, or empty.
QString checkTarget(const Target& t)
{
    if (!TextUtil::isPlainIdentifier(t.table, true))
        return QStringLiteral("表格名称“%1”不能用于导入").arg(t.table);
    if (t.fields.isEmpty())
        return QStringLiteral("表格没有可见的字段");
    for (const Field& f : t.fields)
        if (!TextUtil::isPlainIdentifier(f.name, false))
            return QStringLiteral("字段名称“%1”不能用于导入").arg(f.name);
    return {};
}

// The system's own columns of every data table: exported with the rows, never imported.
bool isSystemColumn(const QString& title)
{
    for (const char16_t* name : {u"编号", u"创建日期", u"修改日期"})
        if (title.compare(QStringView(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int fieldIndex(const QList<Field>& fields, const QString& title)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).name.compare(title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Which column of the sheet holds each field.
class ColumnMap {
public:
    // From the title row: by name when a title names a field or a system column,
    // else by position. Returns why the titles cannot be used, or empty.
    QString fromTitles(const QStringList& titles, const QList<Field>& fields)
    {
        m_fields = int(fields.size());
        m_titlesWidth = usedWidth(titles);
        for (const QString& t : titles)
            if (fieldIndex(fields, t.trimmed()) >= 0 || isSystemColumn(t.trimmed()))
                m_byName = true;
        if (!m_byName) {
            if (m_titlesWidth > m_fields)
                return tooWide(1, m_titlesWidth);
            return {};
        }
        m_columnOf = QList<int>(m_fields, -1);
        for (int c = 0; c < titles.size(); ++c) {
            const QString title = titles.at(c).trimmed();
            if (title.isEmpty() || isSystemColumn(title))
                continue;
            const int f = fieldIndex(fields, title);
            if (f < 0)
                return QStringLiteral("第1行第%1列：“%2”不是这个表格的字段").arg(c + 1).arg(title);
            if (m_columnOf.at(f) >= 0)
                return QStringLiteral("第1行第%1列：字段“%2”在第%3列已经有了").arg(c + 1).arg(title).arg(m_columnOf.at(f) + 1);
            m_columnOf[f] = c;
        }
        for (int f = 0; f < m_fields; ++f)
            if (m_columnOf.at(f) < 0)
                return QStringLiteral("第1行第%1列：电子表格中没有字段“%2”的列（表格有%3个字段）")
                    .arg(m_titlesWidth + 1)
                    .arg(fields.at(f).name)
                    .arg(m_fields);
        m_titles = titles;
        return {};
    }

    // The sheet's column (from 0) of field f.
    int column(int f) const { return m_byName ? m_columnOf.at(f) : f; }

    // The cell of field f in a row.
    QString cell(const QStringList& cells, int f) const
    {
        return cells.value(column(f));
    }

    // Why a row's cells do not fit the columns, or empty.
    QString check(const SheetRow& row)
    {
        const int width = usedWidth(row.cells);
        m_maxWidth = std::max(m_maxWidth, width);
        if (!m_byName)
            return width > m_fields ? tooWide(row.number, width) : QString();
        // A value in a column without a field's name is refused (the system's columns aside).
        for (int c = 0; c < width; ++c) {
            if (isBlank(row.cells.at(c)))
                continue;
            const QString title = m_titles.value(c).trimmed();
            if (title.isEmpty())
                return QStringLiteral("第%1行第%2列：这一列在第1行没有字段名称").arg(row.number).arg(c + 1);
        }
        return {};
    }

    // At the end, by position: the sheet must have a column for every field.
    QString checkEnd(const QList<Field>& fields) const
    {
        const int width = std::max(m_titlesWidth, m_maxWidth);
        if (m_byName || width >= m_fields)
            return {};
        return QStringLiteral("第1行第%1列：电子表格只有%2列，缺少字段“%3”的列（表格有%4个字段）")
            .arg(width + 1)
            .arg(width)
            .arg(fields.at(width).name)
            .arg(m_fields);
    }

private:
    QString tooWide(qint64 row, int width) const
    {
        return QStringLiteral("第%1行第%2列：电子表格有%3列，多于表格的%4个字段").arg(row).arg(m_fields + 1).arg(width).arg(m_fields);
    }

    int m_fields = 0;
    bool m_byName = false;
    QList<int> m_columnOf;
    QStringList m_titles;
    int m_titlesWidth = 0;
    int m_maxWidth = 0;
};

QString insertStatement(const QString& table, const QList<Field>& fields, int rows)
{
    QStringList names;
    for (const Field& f : fields)
        names << f.name;
    const QString one = '(' + QStringList(QList<QString>(fields.size(), QStringLiteral("?"))).join(',') + ')';
    return QStringLiteral("Insert Into ") + table + '(' + names.join(',') + QStringLiteral(")  values ")
           + QStringList(QList<QString>(rows, one)).join(',');
}

// Inserts records [from, to) with one prepared statement; false with the
// engine's text (and code, when asked) on failure.
bool insertRange(PreparedInsert& q, const QList<Record>& records, int from, int to, QString* error, QString* code = nullptr)
{
    int pos = 0;
    for (int i = from; i < to; ++i)
        for (const QVariant& v : records.at(i).values)
            q.bind(pos++, v);
    if (q.exec())
        return true;
    *error = q.errorText();
    if (code)
        *code = q.errorCode();
    return false;
}

// After a multi-row insert failed (and its transaction was rolled back): the
// rows again one by one in a transaction of their own, rolled back too, to
// name the row the engine refuses.
qint64 findBadRow(QSqlDatabase& db, const Target& t, const QList<Record>& records, QString* error)
{
    qint64 badRow = records.first().sheetRow;
    if (records.size() <= 1 || !db.transaction())
        return badRow;
    PreparedInsert single(db);
    if (single.prepare(insertStatement(t.table, t.fields, 1))) {
        for (int i = 0; i < records.size(); ++i) {
            QString rowError;
            if (!insertRange(single, records, i, i + 1, &rowError)) {
                badRow = records.at(i).sheetRow;
                *error = rowError;
                break;
            }
        }
    }
    single.finish();
    db.rollback();
    return badRow;
}

// Rows read, converted and inserted a batch at a time inside the open transaction.
class BatchInserter {
public:
    BatchInserter(QSqlDatabase& db, const Target& t)
        : m_db(db), m_target(t), m_perInsert(std::max(1, std::min(kMaxRowsPerInsert, kMaxParams / int(t.fields.size())))),
          m_batch(db), m_tail(db)
    {
        m_pending.reserve(m_perInsert);
    }

    // Queues a record and inserts the batch once it is full; the reason of a failure, or empty.
    QString add(Record&& r)
    {
        m_pending.append(std::move(r));
        return m_pending.size() == m_perInsert ? flush() : QString();
    }

    // Inserts what is queued.
    QString flush()
    {
        if (m_pending.isEmpty())
            return {};
        PreparedInsert* q = &m_batch;
        if (m_pending.size() == m_perInsert) {
            if (!m_prepared && !m_batch.prepare(insertStatement(m_target.table, m_target.fields, m_perInsert)))
                return m_batch.errorText();
            m_prepared = true;
        } else {
            q = &m_tail;
            if (!m_tail.prepare(insertStatement(m_target.table, m_target.fields, int(m_pending.size()))))
                return m_tail.errorText();
        }
        QString error;
        QString code;
        if (!insertRange(*q, m_pending, 0, int(m_pending.size()), &error, &code)) {
            finish();
            m_db.rollback();
            m_rolledBack = true;
            if (DbError::isDiskFull(code)) { // no row is to blame
                m_engineCode = code;
                return error;
            }
            const qint64 badRow = findBadRow(m_db, m_target, m_pending, &error);
            return QStringLiteral("第%1行：%2").arg(badRow).arg(error);
        }
        m_inserted += int(m_pending.size());
        m_pending.clear();
        return {};
    }

    void finish()
    {
        m_batch.finish();
        m_tail.finish();
    }
    // Whether a failed insert already rolled the transaction back.
    bool rolledBack() const { return m_rolledBack; }
    // The engine's code of a failed insert that no row is to blame for (a full disk), or empty.
    const QString& engineCode() const { return m_engineCode; }
    int inserted() const { return m_inserted; }

private:
    QSqlDatabase& m_db;
    const Target& m_target;
    const int m_perInsert;
    PreparedInsert m_batch;
    PreparedInsert m_tail;
    bool m_prepared = false;
    bool m_rolledBack = false;
    QString m_engineCode;
    QList<Record> m_pending;
    int m_inserted = 0;
};

int thousandths(const ReadProgress& p)
{
    return p.total > 0 ? int(std::min<qint64>(1000, p.done * 1000 / p.total)) : 0;
}

} // namespace

Outcome importFile(const Target& target, const QString& path, const std::function<void()>& beforeCommit,
                   const Progress& progress)
{
    if (const QString problem = checkTarget(target); !problem.isEmpty())
        return failed(problem);
    if (progress && !progress(Stage::Reading, 0, 0))
        return cancelled();
    SheetError error;
    const std::unique_ptr<SheetStream> sheet = openSheetStream(path, error, kDefaultSheetName);
    if (!sheet)
        return failed(error.message);

    // The title row is the sheet's first row (when that row is empty, there are no titles).
    SheetRow row;
    bool haveRow = sheet->next(row);
    if (!sheet->error().ok())
        return failed(sheet->error().message);
    ColumnMap columns;
    QStringList titles;
    if (haveRow && row.number == 1) {
        titles = row.cells;
        haveRow = sheet->next(row);
    }
    if (const QString problem = columns.fromTitles(titles, target.fields); !problem.isEmpty())
        return failed(problem);

    QSqlDatabase db = QSqlDatabase::database(target.connection, false);
    if (!db.transaction())
        return failed(QStringLiteral("无法开始事务：") + DbError::engineText(db.lastError()), db.lastError().nativeErrorCode());
    // The rows added are those after the highest 编号 now, while no one else adds any.
    qlonglong highest = 0;
    try {
        const QString lock = target.dialect->insertLock(target.table);
        if (!lock.isEmpty())
            Query::exec(target.connection, {lock});
        Query q(target.connection);
        q.setSql(QStringLiteral("select  max(编号)  from  ") + target.table);
        q.open();
        highest = q.isEmpty() ? 0 : q.value(0).toLongLong();
    } catch (const DbError& e) {
        db.rollback();
        return failed(e.message(), e.engineCode());
    }
    BatchInserter inserter(db, target);
    auto giveUp = [&](const Outcome& o) {
        if (!inserter.rolledBack()) {
            inserter.finish();
            db.rollback();
        }
        return o;
    };
    if (progress && !progress(Stage::Inserting, 0, 1000))
        return giveUp(cancelled());

    const int n = int(target.fields.size());
    qint64 sinceTick = 0;
    for (; haveRow; haveRow = sheet->next(row)) {
        if (const QString problem = columns.check(row); !problem.isEmpty())
            return giveUp(failed(problem));
        bool blank = true;
        for (int f = 0; f < n && blank; ++f)
            blank = isBlank(columns.cell(row.cells, f));
        if (blank)
            continue; // an empty line inside the sheet is no record
        Record r;
        r.sheetRow = row.number;
        r.values.reserve(n);
        for (int f = 0; f < n; ++f) {
            const InputValue v = target.dialect->convertInput(target.fields.at(f).type, columns.cell(row.cells, f));
            if (!v.ok)
                return giveUp(failed(QStringLiteral("第%1行第%2列（%3）：%4")
                                         .arg(row.number)
                                         .arg(columns.column(f) + 1)
                                         .arg(target.fields.at(f).name, v.error)));
            r.values.append(v.value);
        }
        if (const QString problem = inserter.add(std::move(r)); !problem.isEmpty())
            return giveUp(failed(problem, inserter.engineCode()));
        if (++sinceTick >= kTickRows) {
            sinceTick = 0;
            if (progress && !progress(Stage::Inserting, thousandths(sheet->progress()), 1000))
                return giveUp(cancelled());
        }
    }
    if (!sheet->error().ok())
        return giveUp(failed(sheet->error().message));
    if (const QString problem = columns.checkEnd(target.fields); !problem.isEmpty())
        return giveUp(failed(problem));
    if (const QString problem = inserter.flush(); !problem.isEmpty())
        return giveUp(failed(problem, inserter.engineCode()));
    inserter.finish();
    try {
        const QString step = UndoJournal::beginStep(target.connection, QStringLiteral("导入"), target.operatorName,
                                                    target.table, QFileInfo(path).fileName(), {});
        // Every row after the highest 编号 before the import is one of its rows: kept as one range.
        Query added(target.connection);
        added.setSql(QStringLiteral("select  count(*), max(编号)  from  ") + target.table + QStringLiteral("  where  编号 > :M"));
        added.setParam(QStringLiteral("M"), highest);
        added.open();
        const int kept = added.value(0).toInt();
        if (kept > 0)
            UndoJournal::keepKeyRange(target.connection, step, highest + 1, added.value(1).toLongLong());
        UndoJournal::setRowCount(target.connection, step, kept);
        if (beforeCommit)
            beforeCommit();
    } catch (const DbError& e) {
        db.rollback();
        return failed(e.message(), e.engineCode());
    }
    if (!db.commit()) {
        const QString error = DbError::engineText(db.lastError());
        const QString code = db.lastError().nativeErrorCode();
        db.rollback();
        return failed(error, code);
    }
    Outcome o;
    o.status = Outcome::Imported;
    o.rows = inserter.inserted();
    return o;
}

} // namespace TableImport
