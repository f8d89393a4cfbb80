/*
 * Imports a spreadsheet into a database table in stages. It first checks the table and field
 * names, reads the sheet, drops empty columns from the right and requires exactly one column per
 * field. It then converts every non-blank row before anything is written. The rows are inserted in
 * one transaction using multi-row statements. A failed batch is rolled back and then replayed row
 * by row, only to name the bad sheet row. Progress is reported every few hundred rows, and
 * cancelling rolls everything back. beforeCommit runs last inside the transaction.
 */
#include "GridImport.h"

#include "WorkProgress.h"
#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "platform/TextUtil.h"
#include "platform/spreadsheet/SheetReaders.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace GridImport {

using namespace tabulon::spreadsheet;

namespace {

// Rows per insert statement: several rows per round trip, within every
// engine's limit on parameters (SQLite's oldest limit is 999).
constexpr int kMaxParams = 900;
// The effective batch size is min(100, 900 / field count), computed at the insert loop, so a wide
// table gets fewer rows per statement.
constexpr int kMaxRowsPerInsert = 100;
// Ticks and cancel checks land on batch boundaries once at least this many rows have passed since
// the last tick: with 100 rows per insert, they fall at 300, 600 and so on.
constexpr int kTickRows = 256;

Outcome failed(const QString& detail)
{
    Outcome o;
    o.status = Outcome::Failed;
    o.detail = detail;
    return o;
}

bool isBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

// Names are pasted into the text unquoted, which is why importFile checks them first; 2 fields and
// 3 rows give "(a,b)  values (?,?),(?,?),(?,?)".
QString insertStatement(const QString& table, const QList<Field>& fields, int rows)
{
    QStringList names;
    for (const Field& f : fields)
        names << f.name;
    const QString one = '(' + QStringList(QList<QString>(fields.size(), QStringLiteral("?"))).join(',') + ')';
    return QStringLiteral("Insert Into ") + table + '(' + names.join(',') + QStringLiteral(")  values ")
           + QStringList(QList<QString>(rows, one)).join(',');
}

// A converted row with the number it has in the sheet (titles are row 1).
struct Record {
    int sheetRow = 0;
    QVariantList values;
};

// Inserts records [from, to) with one statement; false with the engine's text on failure.
bool insertRange(QSqlQuery& q, const QList<Record>& records, int from, int to, QString* error)
{
    // Binds positionally, row by row then field by field, to match insertStatement's placeholders;
    // to - from must equal the row count the query was prepared for.
    int pos = 0;
    for (int i = from; i < to; ++i)
        for (const QVariant& v : records.at(i).values)
            q.bindValue(pos++, v);
    if (q.exec())
        return true;
    *error = DbError::engineText(q.lastError());
    return false;
}

} // namespace

QString dialogTitle()
{
    return QStringLiteral("请选择一个数据格式完整并且在Sheet1的电子表格文件");
}

QString dialogFilter()
{
    return QStringLiteral("电子表格 (*.xls *.xlsx *.csv)");
}

Outcome importFile(const QString& connection, const SqlDialect& dialect, const QString& table,
                   const QList<Field>& fields, const QString& path, const std::function<void()>& beforeCommit,
                   QWidget* progressParent)
{
    if (!TextUtil::isPlainIdentifier(table, true))
        return failed(QStringLiteral("表格名称“%1”不能用于导入").arg(table));
    if (fields.isEmpty())
        return failed(QStringLiteral("表格没有可见的字段"));
    for (const Field& f : fields)
        if (!TextUtil::isPlainIdentifier(f.name, false))
            return failed(QStringLiteral("字段名称“%1”不能用于导入").arg(f.name));

    WorkProgress progress(progressParent, QStringLiteral("导入"),
                          QStringLiteral("正在读取%1…").arg(QFileInfo(path).fileName()));
    // Files over 1 MiB show the box at once, because reading the sheet happens before any tick.
    if (QFileInfo(path).size() > (1 << 20))
        progress.showNow();
    SheetData sheet;
    if (const SheetError e = readSheetFile(path, sheet, kDefaultSheetName))
        return failed(e.message);

    // Columns at the right without a title and without a value are no columns.
    int width = int(sheet.titles.size());
    auto columnIsEmpty = [&](int c) {
        if (!isBlank(sheet.titles.value(c)))
            return false;
        for (const QStringList& row : sheet.rows)
            if (!isBlank(row.value(c)))
                return false;
        return true;
    };
    // Only columns on the right are stripped; a blank column between filled ones still counts and
    // must match a field.
    while (width > 0 && columnIsEmpty(width - 1))
        --width;
    const int n = int(fields.size());
    // For example, 3 fields but only 2 filled columns report column 3 and name the third field as
    // missing.
    if (width < n)
        return failed(QStringLiteral("第1行第%1列：电子表格只有%2列，缺少字段“%3”的列（表格有%4个字段）")
                          .arg(width + 1)
                          .arg(width)
                          .arg(fields.at(width).name)
                          .arg(n));
    if (width > n)
        return failed(QStringLiteral("第1行第%1列：电子表格有%2列，多于表格的%3个字段").arg(n + 1).arg(width).arg(n));

    // Every value is converted before anything is written.
    QList<Record> records;
    records.reserve(sheet.rows.size());
    for (qsizetype i = 0; i < sheet.rows.size(); ++i) {
        const QStringList& cells = sheet.rows.at(i);
        bool blankRow = true;
        // A row is skipped only when all n cells are blank; a row shorter than n reads its missing
        // cells as empty text.
        for (int c = 0; c < n && blankRow; ++c)
            blankRow = isBlank(cells.value(c));
        if (blankRow)
            continue;   // an empty line inside the sheet is no record
        Record r;
        // Data row 0 is sheet row 2, because the titles occupy row 1.
        r.sheetRow = int(i) + 2;
        r.values.reserve(n);
        for (int c = 0; c < n; ++c) {
            const InputValue v = dialect.convertInput(fields.at(c).type, cells.value(c));
            if (!v.ok)
                return failed(QStringLiteral("第%1行第%2列（%3）：%4").arg(r.sheetRow).arg(c + 1).arg(fields.at(c).name, v.error));
            r.values.append(v.value);
        }
        records.append(std::move(r));
    }

    // The connection is looked up without being opened, so it must already be open for the
    // transaction to start.
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.transaction())
        return failed(QStringLiteral("无法开始事务：") + DbError::engineText(db.lastError()));
    progress.setLabel(QStringLiteral("正在导入%1…").arg(QFileInfo(path).fileName()));
    progress.setTotal(int(records.size()));

    // For example, 12 fields give min(100, 75) = 75 rows per statement; more than 900 fields still
    // gives 1.
    const int perInsert = std::max(1, std::min(kMaxRowsPerInsert, kMaxParams / n));
    const int total = int(records.size());
    QSqlQuery batch(db);
    QSqlQuery tail(db);
    // When there are fewer records than a full batch, fullRows equals total and the only statement
    // goes through batch; tail is used only for a shorter final group.
    const int fullRows = std::min(perInsert, total);
    // With zero records nothing is prepared and the loop is skipped; beforeCommit and the commit
    // still run, and the outcome reports 0 rows.
    if (fullRows > 0 && !batch.prepare(insertStatement(table, fields, fullRows))) {
        const QString error = DbError::engineText(batch.lastError());
        db.rollback();
        return failed(error);
    }
    int done = 0;
    int lastTick = 0;
    while (done < total) {
        // For example, 250 records at 100 per insert run batch twice, then tail once with 50 rows.
        const int rows = std::min(perInsert, total - done);
        QSqlQuery* q = &batch;
        if (rows != fullRows) {
            if (!tail.prepare(insertStatement(table, fields, rows))) {
                const QString error = DbError::engineText(tail.lastError());
                db.rollback();
                return failed(error);
            }
            q = &tail;
        }
        QString error;
        if (!insertRange(*q, records, done, done + rows, &error)) {
            batch.finish();
            tail.finish();
            db.rollback();
            // Which row of the statement failed: the rows again one by one, then nothing kept.
            int badRow = records.at(done).sheetRow;
            // The replay runs in a fresh transaction that is always rolled back. If that
            // transaction cannot start, the single-row statement cannot be prepared, or no row
            // fails on its own, the report names the batch's first row with the batch's error.
            if (rows > 1 && db.transaction()) {
                QSqlQuery single(db);
                if (single.prepare(insertStatement(table, fields, 1))) {
                    for (int i = done; i < done + rows; ++i) {
                        QString rowError;
                        if (!insertRange(single, records, i, i + 1, &rowError)) {
                            badRow = records.at(i).sheetRow;
                            error = rowError;
                            break;
                        }
                    }
                }
                single.finish();
                db.rollback();
            }
            return failed(QStringLiteral("第%1行：%2").arg(badRow).arg(error));
        }
        done += rows;
        if (done - lastTick >= kTickRows) {
            lastTick = done;
            progress.tick(done);
            if (progress.cancelled()) {
                batch.finish();
                tail.finish();
                db.rollback();
                Outcome o;
                o.status = Outcome::Cancelled;
                return o;
            }
        }
    }
    batch.finish();
    tail.finish();
    // beforeCommit runs after the last insert and inside the transaction, so a DbError from it
    // discards every inserted row.
    try {
        if (beforeCommit)
            beforeCommit();
    } catch (const DbError& e) {
        db.rollback();
        return failed(e.message());
    }
    // A failed commit is followed by a rollback and reported with the engine's text.
    if (!db.commit()) {
        const QString error = DbError::engineText(db.lastError());
        db.rollback();
        return failed(error);
    }
    Outcome o;
    o.status = Outcome::Imported;
    o.rows = total;
    return o;
}

} // namespace GridImport
