/*
 * Keeps the undo journal in two tables. kSteps has one step row per operation. kRows holds what
 * the step touched: a kept row in 内容 split over 部分 pieces, a bare 编号 of a row it added, or one 编号
 * range for an import. A writer opens a Transaction, calls beginStep, keeps rows, changes the
 * table and calls setRowCount before commit; a throw before commit rolls all of it back. undo
 * reverses a step in its own transaction and records that as a new step, so an undo can itself be
 * undone.
 */
#include "UndoJournal.h"

#include "db/DbError.h"
#include "db/InputConversion.h"
#include "db/OperationLog.h"
#include "db/Query.h"
#include "db/SqlDialect.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QUuid>

namespace UndoJournal {

namespace {

const QString kSteps = QStringLiteral("Bd_7撤销日志");
const QString kRows = QStringLiteral("Bd_8撤销内容");

// A UUID without braces, so the id is known before the step row is written and stays unique across
// sessions.
QString newStepId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QVariant dateParam(const SqlDialect& dialect, const QDateTime& at)
{
    return dialect.convertInput(FieldType::DateTime, InputConversion::canonicalDateTime(at)).value;
}

// A stamp as the engines give it back: SQLite keeps it as text with a blank before the time.
QDateTime stampOf(const QVariant& v)
{
    // A QDateTime is kept as is. Text is read as ISO once its blank becomes T, and text that will
    // not parse gives an invalid QDateTime.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    return QDateTime::fromString(v.toString().trimmed().replace(' ', 'T'), Qt::ISODate);
}

// Reads the query's current row, which must carry the columns named in kStepColumns.
Step stepFrom(const Query& q)
{
    Step s;
    s.id = q.text(QStringLiteral("步骤"));
    s.when = stampOf(q.value(QStringLiteral("修改日期")));
    s.operatorName = q.text(QStringLiteral("操作员"));
    s.operation = q.text(QStringLiteral("操作"));
    s.table = q.text(QStringLiteral("表名"));
    s.rows = q.value(QStringLiteral("行数")).toInt();
    s.note = q.text(QStringLiteral("说明"));
    return s;
}

const QString kStepColumns = QStringLiteral("步骤, 修改日期, 操作员, 操作, 表名, 行数, 说明, 列, 撤销步骤");

// Returns the first column of the first row as an int, or 0 when there is no row. An aggregate
// over no rows gives a null, which also reads as 0.
int scalarInt(const QString& connection, const QStringList& lines, const QMap<QString, QVariant>& params)
{
    Query q(connection);
    q.setSql(lines);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    return q.isEmpty() ? 0 : q.value(0).toInt();
}

// An alias such as 'r.' is put before 行号; the caller must bind :S.
QString rowsOfStep(const QString& alias = QString())
{
    return QStringLiteral("select  ") + alias + QStringLiteral("行号  from  ") + kRows + QStringLiteral("  where  步骤 = :S");
}

// The most pieces a kept row of the step has (a row's text longer than a
// journal row holds is kept in several).
int piecesOfStep(const QString& connection, const QString& step)
{
    // Pieces are numbered from 0, so a row kept in pieces 0 to 2 gives 3. A step with no rows
    // gives a null max, read as 0, so 1.
    return 1 + scalarInt(connection,
                         {QStringLiteral("select  max(部分)  from  ") + kRows + QStringLiteral("  where  步骤 = :S")},
                         {{QStringLiteral(":S"), step}});
}

} // namespace

QString stepsTable() { return kSteps; }
QString rowsTable() { return kRows; }
// These names are stored in 操作 and compared by undo and recentSteps, so they must stay as written.
QString saveOperation() { return QStringLiteral("修改"); }
QString undoOperation() { return QStringLiteral("撤销"); }
QString rebuildOperation() { return QStringLiteral("重建"); }
QString undoRebuildOperation() { return QStringLiteral("撤销重建"); }
QString restoreOperation() { return QStringLiteral("数据恢复"); }

Transaction::Transaction(const QString& connection) : m_connection(connection)
{
    // The connection is looked up without opening it. A failed begin throws before m_open is set.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        throw DbError(DbError::engineText(db.lastError()), QStringLiteral("BEGIN"), db.lastError().nativeErrorCode());
    m_open = true;
}

Transaction::~Transaction()
{
    // An uncommitted transaction is rolled back here, so any throw between begin and commit leaves
    // no half-written step.
    if (m_open)
        QSqlDatabase::database(m_connection, false).rollback();
}

void Transaction::commit()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.commit()) {
        const QSqlError e = db.lastError();
        // After a failed commit the transaction is rolled back and marked closed before throwing,
        // so the destructor does not roll back again.
        db.rollback();
        m_open = false;
        throw DbError(DbError::engineText(e), QStringLiteral("COMMIT"), e.nativeErrorCode());
    }
    m_open = false;
}

// Names come from the dialect's query by table name. A missing table gives an empty list, which
// undo reads as gone.
QStringList storedColumns(const QString& connection, const SqlDialect& dialect, const QString& table)
{
    Query q(connection);
    q.setSql(dialect.storedColumnsQuery());
    q.setParam(QStringLiteral("A"), table);
    q.open();
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names << q.text(QStringLiteral("Name"));
    return names;
}

// The step starts with 行数 0 until setRowCount puts in the count. A null operator is stored as
// empty text, the note is cut to 200 characters, and the columns are joined by commas for undo to
// split again.
QString beginStep(const QString& connection, const QString& operation, const QString& operatorName,
                  const QString& table, const QString& note, const QStringList& columns)
{
    const QString id = newStepId();
    Query q(connection);
    q.setSql(QStringLiteral("insert  into  ") + kSteps
             + QStringLiteral("  (步骤, 操作, 操作员, 表名, 行数, 说明, 列)  values  (:S, :B, :C, :D, 0, :E, :F)"));
    q.setParam(QStringLiteral("S"), id);
    q.setParam(QStringLiteral("B"), operation);
    q.setParam(QStringLiteral("C"), operatorName.isNull() ? QStringLiteral("") : operatorName);
    q.setParam(QStringLiteral("D"), table);
    q.setParam(QStringLiteral("E"), note.left(200));
    q.setParam(QStringLiteral("F"), columns.join(','));
    q.execSql();
    return id;
}

int keepRows(const QString& connection, const SqlDialect& dialect, const QString& step, const QString& table,
             const QStringList& columns, const QString& condition, const QMap<QString, QVariant>& params)
{
    QMap<QString, QVariant> all = params;
    all.insert(QStringLiteral(":S"), step);
    // The dialect gives a first statement and, for text longer than one piece, a next statement
    // run with :K = 1, 2, … until it inserts nothing.
    const SqlDialect::JournalKeep keep = dialect.keepJournalRows(table, columns, condition, kRows);
    const int first = Query::exec(connection, keep.first, all);
    if (!keep.next.isEmpty()) {
        QMap<QString, QVariant> next{{QStringLiteral(":S"), step}};
        for (int k = 1;; ++k) {
            next.insert(QStringLiteral(":K"), k);
            if (Query::exec(connection, keep.next, next) == 0)
                break;
        }
    }
    // Otherwise each kept row is counted once, by its piece 0.
    if (keep.firstCountsRows)
        return first;
    return scalarInt(connection,
                     {QStringLiteral("select  count(*)  from  ") + kRows + QStringLiteral("  where  步骤 = :S  and  部分 = 0")},
                     {{QStringLiteral(":S"), step}});
}

int keepKeys(const QString& connection, const QString& step, const QString& table, const QString& condition,
             const QMap<QString, QVariant>& params)
{
    QMap<QString, QVariant> all = params;
    all.insert(QStringLiteral(":S"), step);
    // No 内容 is written; goingRows takes rows whose 内容 is null as rows the step added, and deletes
    // them on undo.
    return Query::exec(connection,
                       {QStringLiteral("insert  into  ") + kRows + QStringLiteral("  (步骤, 行号, 部分)"),
                        QStringLiteral("select  :S, 编号, 0  from  ") + table, condition},
                       all);
}

void keepKeyRange(const QString& connection, const QString& step, qlonglong first, qlonglong last)
{
    // One row covers a whole import, with 编号 from 行号 to 至行号. goingRows and lastWriter read a 至行号
    // above 0 as a range.
    Query::exec(connection,
                {QStringLiteral("insert  into  ") + kRows + QStringLiteral("  (步骤, 行号, 部分, 至行号)  values  (:S, :F, 0, :L)")},
                {{QStringLiteral(":S"), step}, {QStringLiteral(":F"), first}, {QStringLiteral(":L"), last}});
}

void setRowCount(const QString& connection, const QString& step, int rows)
{
    Query::exec(connection, {QStringLiteral("update  ") + kSteps + QStringLiteral("  set  行数 = :N  where  步骤 = :S")},
                {{QStringLiteral(":N"), rows}, {QStringLiteral(":S"), step}});
}

int deleteRows(const QString& connection, const SqlDialect& dialect, const QString& table, const QString& condition,
               const QString& operation, const QString& operatorName, const QString& note)
{
    // Read before the transaction begins and kept with the step, for undo to check later.
    const QStringList columns = storedColumns(connection, dialect, table);
    Transaction t(connection);
    const QString step = beginStep(connection, operation, operatorName, table, note, columns);
    const int kept = keepRows(connection, dialect, step, table, columns, condition);
    // Exactly the rows kept go, whatever another session did meanwhile.
    const int deleted = Query::exec(connection,
                                    {QStringLiteral("delete  from  ") + table,
                                     QStringLiteral("where  编号  in  (") + rowsOfStep() + ')'},
                                    {{QStringLiteral(":S"), step}});
    // A mismatch throws, and the destructor rolls back both the keeping and the delete.
    if (deleted != kept)
        throw DbError(QStringLiteral("删除的数据（%1条）与撤销日志中保存的数据（%2条）不一致，没有删除。").arg(deleted).arg(kept));
    if (deleted == 0)
        return 0;   // the transaction rolls back: no step for nothing
    setRowCount(connection, step, deleted);
    t.commit();
    return deleted;
}

QString recordRestore(const QString& connection, const QString& operatorName, const QString& backupFile)
{
    constexpr int kNoteWidth = 200;   // 说明
    // A path of up to 200 characters is kept whole, else only its file name. undo shows this note
    // when it refuses the step.
    const QString note = backupFile.size() <= kNoteWidth ? backupFile : QFileInfo(backupFile).fileName();
    if (note.size() > kNoteWidth)
        throw DbError(QStringLiteral("备份文件的名称太长，撤销日志记不下：%1").arg(backupFile));
    return beginStep(connection, restoreOperation(), operatorName, QStringLiteral(""), note, {});
}

QList<Step> recentSteps(const QString& connection, const SqlDialect& dialect, int limit)
{
    Query q(connection);
    // Newest first by 编号, leaving out undone steps and save steps. The dialect rewrites 'select
    // top' for its engine.
    q.setSql(dialect.selectTop(QStringLiteral("select  top  %1  ").arg(limit) + kStepColumns + QStringLiteral("  from  ")
                               + kSteps + QStringLiteral("  where  撤销步骤  is  null  and  操作 <> :B  order  by  编号  desc")));
    q.setParam(QStringLiteral("B"), saveOperation());
    q.open();
    QList<Step> steps;
    for (q.first(); !q.eof(); q.next())
        steps << stepFrom(q);
    return steps;
}

namespace {

Step readStep(const QString& connection, const QString& id)
{
    Query back(connection);
    // Called after commit, so it reads the step as stored, 修改日期 included.
    back.setSql(QStringLiteral("select  ") + kStepColumns + QStringLiteral("  from  ") + kSteps
                + QStringLiteral("  where  步骤 = :S"));
    back.setParam(QStringLiteral("S"), id);
    back.open();
    return stepFrom(back);
}

void finishUndo(const QString& connection, const Step& old, const QString& step, const QString& operatorName)
{
    // Setting 撤销步骤 makes undo refuse the old step and makes recentSteps hide it.
    Query::exec(connection, {QStringLiteral("update  ") + kSteps + QStringLiteral("  set  撤销步骤 = :T  where  步骤 = :S")},
                {{QStringLiteral(":S"), old.id}, {QStringLiteral(":T"), step}});
    OperationLog::write(connection, operatorName, undoOperation(),
                        QStringLiteral("%1：%2（%3 %4，%5条）")
                            .arg(old.table, old.operation, old.operatorName,
                                 old.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                            .arg(old.rows));
}

// The values a rebuild lost, set again in the rows that are still there.
Step undoValues(const QString& connection, const SqlDialect& dialect, const Step& old, const QStringList& lost,
                const QStringList& columns, const QString& operatorName, Transaction& t)
{
    // Each lost column is matched to the table's current name in any letter case. The name is
    // escaped and anchored, so only a whole name matches.
    QStringList present;
    for (const QString& c : lost) {
        const int at = columns.indexOf(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(c) + '$',
                                                          QRegularExpression::CaseInsensitiveOption));
        if (at < 0)
            throw DbError(QStringLiteral("表格%1的列“%2”已经不存在，不能撤销。").arg(old.table, c));
        present << columns.at(at);
    }
    const QMap<QString, QVariant> s{{QStringLiteral(":S"), old.id}};
    const QString rowsOfOld = QStringLiteral("where  编号  in  (select  行号  from  ") + kRows + QStringLiteral("  where  步骤 = :S)");
    const int kept = scalarInt(connection,
                               {QStringLiteral("select  count(*)  from  ") + kRows + QStringLiteral("  where  步骤 = :S  and  部分 = 0")},
                               s);
    // Every row the old step kept must still exist. With 5 kept and 4 there, the message says 1
    // was deleted.
    const int there = scalarInt(connection, {QStringLiteral("select  count(*)  from  ") + old.table, rowsOfOld}, s);
    if (there != kept)
        throw DbError(QStringLiteral("这一步的数据中有%1条已被删除，不能撤销。").arg(kept - there));
    const QString step = beginStep(connection, undoRebuildOperation(), operatorName, old.table,
                                   old.operation + ' ' + old.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), present);
    // The new step keeps the current 编号 and lost columns of those rows, so this undo can itself be
    // undone. Its operation sends a later undo back here.
    keepRows(connection, dialect, step, old.table, QStringList{QStringLiteral("编号")} + present,
             QStringLiteral("where  编号  in  (select  行号  from  ") + kRows + QStringLiteral("  where  步骤 = :T2)"),
             {{QStringLiteral(":T2"), old.id}});
    // The dialect builds statements that set the columns from the old step's pieces; each is bound
    // with :S, the old step.
    for (const QStringList& statement : dialect.restoreJournalValues(old.table, present, kRows, piecesOfStep(connection, old.id)))
        Query::exec(connection, statement, s);
    setRowCount(connection, step, kept);
    finishUndo(connection, old, step, operatorName);
    t.commit();
    return readStep(connection, step);
}

// The rows a step takes out on undo: those it added, kept by their 编号 or,
// for an import, as one range of them.
struct GoingRows {
    QString condition;   // a "where …" line of the step's table
    QMap<QString, QVariant> params;
    int count = 0;       // how many there were
};

// An import step is known by a range row (至行号 above 0). Its count is the step's 行数, not a count of
// journal rows.
GoingRows goingRows(const QString& connection, const Step& old)
{
    Query range(connection);
    range.setSql(QStringLiteral("select  行号, 至行号  from  ") + kRows
                 + QStringLiteral("  where  步骤 = :S  and  至行号 > 0"));
    range.setParam(QStringLiteral("S"), old.id);
    range.open();
    GoingRows g;
    if (!range.isEmpty()) {
        // An import keeps nothing else: its rows are those of the range, as many as it added.
        g.condition = QStringLiteral("where  编号 >= :F  and  编号 <= :L");
        g.params = {{QStringLiteral(":F"), range.value(0).toLongLong()}, {QStringLiteral(":L"), range.value(1).toLongLong()}};
        g.count = old.rows;
        return g;
    }
    // Otherwise the rows to take out are the bare keys of rows the step added.
    g.condition = QStringLiteral("where  编号  in  (select  行号  from  ") + kRows
                  + QStringLiteral("  where  步骤 = :G  and  内容  is  null)");
    g.params = {{QStringLiteral(":G"), old.id}};
    g.count = scalarInt(connection,
                        {QStringLiteral("select  count(*)  from  ") + kRows, QStringLiteral("where  步骤 = :S  and  内容  is  null")},
                        {{QStringLiteral(":S"), old.id}});
    return g;
}

} // namespace

Step undo(const QString& connection, const SqlDialect& dialect, const QString& stepId, const QString& operatorName)
{
    // Everything from reading the step to marking it undone runs in one transaction, so a refusal
    // thrown on the way changes nothing.
    Transaction t(connection);
    Query head(connection);
    head.setSql(QStringLiteral("select  ") + kStepColumns + QStringLiteral("  from  ") + kSteps
                + QStringLiteral("  where  步骤 = :S"));
    head.setParam(QStringLiteral("S"), stepId);
    head.open();
    if (head.isEmpty())
        throw DbError(QStringLiteral("撤销日志中没有这一步，它可能已因日志的期限被删除。"));
    const Step old = stepFrom(head);
    // Read from head, since stepFrom leaves 撤销步骤 out.
    if (!head.text(QStringLiteral("撤销步骤")).isEmpty())
        throw DbError(QStringLiteral("这一步已经撤销过了。"));
    if (old.operation == restoreOperation())
        throw DbError(QStringLiteral("数据恢复要用恢复前的备份文件“%1”再恢复数据库才能撤销。").arg(old.note));
    const QString table = old.table;
    const QStringList keptColumns = head.text(QStringLiteral("列")).split(',', Qt::SkipEmptyParts);
    const QStringList columns = storedColumns(connection, dialect, table);
    if (columns.isEmpty())
        throw DbError(QStringLiteral("表格%1已经不存在，不能撤销。").arg(table));
    const QMap<QString, QVariant> s{{QStringLiteral(":S"), stepId}};
    // Rebuild steps and their undos kept column values, not rows, so they go through undoValues.
    if (old.operation == rebuildOperation() || old.operation == undoRebuildOperation())
        return undoValues(connection, dialect, old, keptColumns, columns, operatorName, t);
    // Kept rows with content are rows the step deleted, which undo inserts again.
    const int comeBack = scalarInt(connection,
                                   {QStringLiteral("select  count(*)  from  ") + kRows,
                                    QStringLiteral("where  步骤 = :S  and  部分 = 0  and  内容  is  not  null")},
                                   s);
    // Columns are checked only when rows come back, since only then are kept values written.
    if (comeBack > 0)
        for (const QString& c : keptColumns)
            if (!columns.contains(c, Qt::CaseInsensitive))
                throw DbError(QStringLiteral("表格%1的列“%2”已经不存在，不能撤销。").arg(table, c));
    // Rows that go on undo must all be there.
    const GoingRows going = goingRows(connection, old);
    const int present = scalarInt(connection, {QStringLiteral("select  count(*)  from  ") + table, going.condition},
                                  going.params);
    if (present != going.count)
        throw DbError(QStringLiteral("这一步的数据中有%1条已被删除，不能撤销。").arg(going.count - present));

    const QString step = beginStep(connection, undoOperation(), operatorName, table,
                                   old.operation + ' ' + old.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), columns);
    QMap<QString, QVariant> both = s;
    both.insert(QStringLiteral(":T"), step);
    // The rows that go are kept first, so that the undo can be undone.
    int changed = 0;
    if (going.count > 0) {
        keepRows(connection, dialect, step, table, columns, going.condition, going.params);
        changed += Query::exec(connection, {QStringLiteral("delete  from  ") + table, going.condition}, going.params);
    }
    if (comeBack > 0) {
        Query taken(connection);
        // Refuses if any kept 编号 is in use again, and names the lowest such 编号.
        taken.setSql(dialect.selectTop(QStringLiteral("select  top  1  编号  from  ") + table
                                       + QStringLiteral("  where  编号  in  (select  行号  from  ") + kRows
                                       + QStringLiteral("  where  步骤 = :S  and  内容  is  not  null)  order  by  编号")));
        taken.setParam(QStringLiteral("S"), stepId);
        taken.open();
        if (!taken.isEmpty())
            throw DbError(QStringLiteral("编号为%1的数据已经存在（这个编号又被使用了），不能撤销。").arg(taken.text(0)));
        // Only kept columns still in the table are put back, in the table's current order and
        // spelling.
        QStringList putBack;
        for (const QString& c : columns)
            if (keptColumns.contains(c, Qt::CaseInsensitive))
                putBack << c;
        for (const QStringList& statement : dialect.putBackJournalRows(table, putBack, kRows, piecesOfStep(connection, stepId)))
            Query::exec(connection, statement, s);
        // The returned rows are recorded under the new step as bare keys, so undoing this undo
        // deletes them again.
        Query::exec(connection,
                    {QStringLiteral("insert  into  ") + kRows + QStringLiteral("  (步骤, 行号, 部分)"),
                     QStringLiteral("select  :T, 行号, 0  from  ") + kRows
                         + QStringLiteral("  where  步骤 = :S  and  部分 = 0  and  内容  is  not  null")},
                    both);
        changed += comeBack;
    }
    // The new step's 行数 is the rows deleted plus the rows put back.
    setRowCount(connection, step, changed);
    finishUndo(connection, old, step, operatorName);
    t.commit();
    return readStep(connection, step);
}

// Looks two ways for the newest step of the table that covers the key: a row kept by 编号, and an
// import range holding it. The range wins only when its step's 编号 is higher. On a tie, or when
// neither is found, the operator from the key lookup is returned, which may be empty.
QString lastWriter(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key)
{
    // The newest step that kept the row by its 编号, and the newest import whose range holds it.
    auto newest = [&](const QString& rowCondition) {
        Query q(connection);
        q.setSql(dialect.selectTop(QStringLiteral("select  top  1  s.操作员, s.编号  from  ") + kSteps
                                   + QStringLiteral("  s  join  ") + kRows + QStringLiteral("  r  on  r.步骤 = s.步骤")
                                   + QStringLiteral("  where  s.表名 = :T  and  ") + rowCondition
                                   + QStringLiteral("  order  by  s.编号  desc")));
        q.setParam(QStringLiteral("T"), table);
        q.setParam(QStringLiteral("K"), key);
        q.setParam(QStringLiteral("K2"), key);
        q.open();
        // No row gives an empty name and 编号 0, which loses to any step found.
        return q.isEmpty() ? std::pair<QString, qlonglong>{QString(), 0} : std::pair{q.text(0), q.value(1).toLongLong()};
    };
    const auto byKey = newest(QStringLiteral("r.行号 = :K"));
    const auto byRange = newest(QStringLiteral("r.至行号 >= :K  and  r.行号 <= :K2"));
    return byRange.second > byKey.second ? byRange.first : byKey.first;
}

// Walks the steps newest first, summing 行数. The first step older than the cutoff, or whose rows
// take the total past maxRows, goes together with every older one. With maxRows 100 and steps of
// 60 then 50 rows, the second makes 110, so it and all older steps are deleted. A days or maxRows
// of 0 turns that test off.
void prune(const QString& connection, int days, qint64 maxRows)
{
    Transaction t(connection);
    qlonglong oldestKept = 0;   // steps with a smaller 编号 go
    Query q(connection);
    q.setSql(QStringLiteral("select  编号, 行数, 修改日期  from  ") + kSteps + QStringLiteral("  order  by  编号  desc"));
    q.open();
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-days);
    qint64 rows = 0;
    for (q.first(); !q.eof(); q.next()) {
        rows += q.value(1).toLongLong();
        if ((days > 0 && stampOf(q.value(2)) < cutoff) || (maxRows > 0 && rows > maxRows)) {
            // One above that step's 编号, so deleting 编号 < :K takes the step itself.
            oldestKept = q.value(0).toLongLong() + 1;
            break;
        }
    }
    q.close();
    // No step met a limit, so nothing goes and the transaction rolls back unchanged.
    if (oldestKept == 0)
        return;
    const QMap<QString, QVariant> k{{QStringLiteral(":K"), oldestKept}};
    // Journal rows go first, since they are found through the steps that are deleted next.
    Query::exec(connection,
                {QStringLiteral("delete  from  ") + kRows,
                 QStringLiteral("where  步骤  in  (select  步骤  from  ") + kSteps + QStringLiteral("  where  编号 < :K)")},
                k);
    Query::exec(connection, {QStringLiteral("delete  from  ") + kSteps + QStringLiteral("  where  编号 < :K")}, k);
    t.commit();
}

} // namespace UndoJournal
