#include "TableImport.h"

#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "platform/TextUtil.h"
#include "platform/spreadsheet/SheetReaders.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace TableImport {

using namespace tabulon::spreadsheet;

namespace {

// Rows per insert statement: several rows per round trip, within every
// engine's limit on parameters (SQLite's oldest limit is 999).
constexpr int kMaxParams = 900;
constexpr int kMaxRowsPerInsert = 100;
constexpr int kTickRows = 256;

Outcome failed(const QString& detail)
{
    Outcome o;
    o.status = Outcome::Failed;
    o.detail = detail;
    return o;
}

Outcome cancelled()
{
    Outcome o;
    o.status = Outcome::Cancelled;
    return o;
}

bool isBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

// A converted row with the number it has in the sheet (titles are row 1).
struct Record {
    int sheetRow = 0;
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

// Why the sheet's columns do not match the fields, or empty. Columns at the
// right without a title and without a value are no columns.
QString checkColumns(const SheetData& sheet, const QList<Field>& fields)
{
    int width = int(sheet.titles.size());
    auto columnIsEmpty = [&](int c) {
        if (!isBlank(sheet.titles.value(c)))
            return false;
        for (const QStringList& row : sheet.rows)
            if (!isBlank(row.value(c)))
                return false;
        return true;
    };
    while (width > 0 && columnIsEmpty(width - 1))
        --width;
    const int n = int(fields.size());
    if (width < n)
        return QStringLiteral("第1行第%1列：电子表格只有%2列，缺少字段“%3”的列（表格有%4个字段）")
            .arg(width + 1)
            .arg(width)
            .arg(fields.at(width).name)
            .arg(n);
    if (width > n)
        return QStringLiteral("第1行第%1列：电子表格有%2列，多于表格的%3个字段").arg(n + 1).arg(width).arg(n);
    return {};
}

// Every value converted before anything is written; an empty line inside the
// sheet is no record. Returns the reason of the first value refused, or empty.
QString convertRows(const SheetData& sheet, const Target& t, QList<Record>& records)
{
    const int n = int(t.fields.size());
    records.reserve(sheet.rows.size());
    for (qsizetype i = 0; i < sheet.rows.size(); ++i) {
        const QStringList& cells = sheet.rows.at(i);
        bool blankRow = true;
        for (int c = 0; c < n && blankRow; ++c)
            blankRow = isBlank(cells.value(c));
        if (blankRow)
            continue;
        Record r;
        r.sheetRow = int(i) + 2;
        r.values.reserve(n);
        for (int c = 0; c < n; ++c) {
            const InputValue v = t.dialect->convertInput(t.fields.at(c).type, cells.value(c));
            if (!v.ok)
                return QStringLiteral("第%1行第%2列（%3）：%4").arg(r.sheetRow).arg(c + 1).arg(t.fields.at(c).name, v.error);
            r.values.append(v.value);
        }
        records.append(std::move(r));
    }
    return {};
}

QString insertStatement(const QString& table, const QList<Field>& fields, int rows)
{
    QStringList names;
    for (const Field& f : fields)
        names << f.name;
    const QString one = '(' + QStringList(QList<QString>(fields.size(), QStringLiteral("?"))).join(',') + ')';
    return QStringLiteral("Insert Into ") + table + '(' + names.join(',') + QStringLiteral(")  values ")
           + QStringList(QList<QString>(rows, one)).join(',');
}

// Inserts records [from, to) with one prepared statement; false with the engine's text on failure.
bool insertRange(QSqlQuery& q, const QList<Record>& records, int from, int to, QString* error)
{
    int pos = 0;
    for (int i = from; i < to; ++i)
        for (const QVariant& v : records.at(i).values)
            q.bindValue(pos++, v);
    if (q.exec())
        return true;
    *error = DbError::engineText(q.lastError());
    return false;
}

// After a multi-row insert failed (and its transaction was rolled back): the
// rows again one by one in a transaction of their own, rolled back too, to
// name the row the engine refuses.
int findBadRow(QSqlDatabase& db, const Target& t, const QList<Record>& records, int from, int to, QString* error)
{
    int badRow = records.at(from).sheetRow;
    if (to - from <= 1 || !db.transaction())
        return badRow;
    QSqlQuery single(db);
    if (single.prepare(insertStatement(t.table, t.fields, 1))) {
        for (int i = from; i < to; ++i) {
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

// The rows in statements of up to perInsert rows, inside the open transaction.
// On failure or cancel the transaction is rolled back.
Outcome insertAll(QSqlDatabase& db, const Target& t, const QList<Record>& records, const Progress& progress)
{
    const int n = int(t.fields.size());
    const int perInsert = std::max(1, std::min(kMaxRowsPerInsert, kMaxParams / n));
    const int total = int(records.size());
    QSqlQuery batch(db);
    QSqlQuery tail(db);
    auto rollback = [&] {
        batch.finish();
        tail.finish();
        db.rollback();
    };
    const int fullRows = std::min(perInsert, total);
    if (fullRows > 0 && !batch.prepare(insertStatement(t.table, t.fields, fullRows))) {
        const QString error = DbError::engineText(batch.lastError());
        rollback();
        return failed(error);
    }
    int done = 0;
    int lastTick = 0;
    while (done < total) {
        const int rows = std::min(perInsert, total - done);
        QSqlQuery* q = &batch;
        if (rows != fullRows) {
            if (!tail.prepare(insertStatement(t.table, t.fields, rows))) {
                const QString error = DbError::engineText(tail.lastError());
                rollback();
                return failed(error);
            }
            q = &tail;
        }
        QString error;
        if (!insertRange(*q, records, done, done + rows, &error)) {
            rollback();
            const int badRow = findBadRow(db, t, records, done, done + rows, &error);
            return failed(QStringLiteral("第%1行：%2").arg(badRow).arg(error));
        }
        done += rows;
        if (done - lastTick >= kTickRows) {
            lastTick = done;
            if (progress && !progress(Stage::Inserting, done, total)) {
                rollback();
                return cancelled();
            }
        }
    }
    batch.finish();
    tail.finish();
    Outcome o;
    o.status = Outcome::Imported;
    o.rows = total;
    return o;
}

} // namespace

Outcome importFile(const Target& target, const QString& path, const std::function<void()>& beforeCommit,
                   const Progress& progress)
{
    if (const QString problem = checkTarget(target); !problem.isEmpty())
        return failed(problem);
    if (progress && !progress(Stage::Reading, 0, 0))
        return cancelled();
    SheetData sheet;
    if (const SheetError e = readSheetFile(path, sheet, kDefaultSheetName))
        return failed(e.message);
    if (const QString problem = checkColumns(sheet, target.fields); !problem.isEmpty())
        return failed(problem);
    QList<Record> records;
    if (const QString problem = convertRows(sheet, target, records); !problem.isEmpty())
        return failed(problem);
    sheet = {};

    QSqlDatabase db = QSqlDatabase::database(target.connection, false);
    if (!db.transaction())
        return failed(QStringLiteral("无法开始事务：") + DbError::engineText(db.lastError()));
    if (progress && !progress(Stage::Inserting, 0, int(records.size()))) {
        db.rollback();
        return cancelled();
    }
    Outcome o = insertAll(db, target, records, progress);
    if (!o.ok())
        return o;
    try {
        if (beforeCommit)
            beforeCommit();
    } catch (const DbError& e) {
        db.rollback();
        return failed(e.message());
    }
    if (!db.commit()) {
        const QString error = DbError::engineText(db.lastError());
        db.rollback();
        return failed(error);
    }
    return o;
}

} // namespace TableImport
