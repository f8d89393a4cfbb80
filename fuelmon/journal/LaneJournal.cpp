/*
 * Stores pending loadings in a local SQLite file, one row per loading, in order of arrival. Each
 * journal object registers its own named Qt connection and creates the table if it is missing.
 * Every statement goes through Exec, which turns any failure into a DbError. Append, Remove and
 * SetReason change rows, while Entries, Count and CountByLane read them. The connection is removed
 * in every constructor failure path and in the destructor.
 */
#include "fuelmon/journal/LaneJournal.h"

#include "db/DbError.h"
#include "platform/AppPaths.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace fuelmon {

namespace {

const QString Table = QStringLiteral("付油暂存");

// Numbers journal objects so that two of them in one process never share a connection name, for
// example "LaneJournal#1" and "LaneJournal#2".
QAtomicInt journalNumber;

// Empty texts are kept as empty texts, not NULL.
QString NotNull(const QString& text)
{
    // The text columns are declared not null, and a null QString is bound as NULL, which would
    // make the insert fail.
    return text.isNull() ? QStringLiteral("") : text;
}

// With no statement, the already prepared query runs and lastQuery is reported with the error.
// Otherwise the given statement is run and reported.
void Exec(QSqlQuery& q, const QString& statement = {})
{
    const bool ok = statement.isEmpty() ? q.exec() : q.exec(statement);
    if (!ok)
        throw DbError(QStringLiteral("本机付油暂存文件出错：") + DbError::engineText(q.lastError()),
                      statement.isEmpty() ? q.lastQuery() : statement);
}

} // namespace

QString LaneJournal::FileName()
{
    return QStringLiteral("LaneJournal.db");
}

QString LaneJournal::PathFor(const QString& appDir)
{
    return AppPaths::SettingsLocation::of(appDir).stateFile(FileName());
}

QString LaneJournal::NewKey()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

LaneJournal::LaneJournal(const QString& path)
    : path_(path)
    , connection_(QStringLiteral("LaneJournal#%1").arg(journalNumber.fetchAndAddRelaxed(1) + 1))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    // If another connection locks the file, SQLite waits up to 5000 ms before the statement fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QString error = DbError::engineText(db.lastError());
        // The handle is dropped before removeDatabase, so a failed open leaves no registered
        // connection behind.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        throw DbError(QStringLiteral("本机付油暂存文件无法打开：") + error, path);
    }
    try {
        QSqlQuery q(db);
        // Every commit is on the disk before it returns.
        Exec(q, QStringLiteral("pragma journal_mode=wal"));
        Exec(q, QStringLiteral("pragma synchronous=full"));
        // The unique 键 column rejects a second loading with the same key. 拒收原因 defaults to '', so
        // Append does not need to give it.
        Exec(q, QStringLiteral("create table if not exists ") + Table
                    + QStringLiteral(" (序号 integer primary key autoincrement, 键 text not null unique, "
                                     "管道 integer not null, 客户名称 text not null, 品名 text not null, "
                                     "重量 text not null, 模式 text not null, 进出货 text not null, "
                                     "操作员 text not null, 备注 text not null, 时间 text not null, "
                                     "拒收原因 text not null default '')"));
    } catch (...) {
        // Any failure while setting up closes and unregisters the connection, then rethrows the
        // original exception unchanged.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        throw;
    }
}

// The inner scope drops the handle before removeDatabase, for the same reason as the failure paths
// in the constructor.
LaneJournal::~LaneJournal()
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

void LaneJournal::Append(JournalEntry& e)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("insert into ") + Table
              + QStringLiteral(" (键, 管道, 客户名称, 品名, 重量, 模式, 进出货, 操作员, 备注, 时间) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(e.key);
    q.addBindValue(e.lane);
    // Values are bound in the order of the column list: the key and the lane first, then the eight
    // texts. The time is stored as ISO text with milliseconds. An invalid time is stored as empty
    // text and reads back as invalid.
    for (const QString& text : {e.customer, e.product, e.weight, e.mode, e.direction, e.operatorName, e.remark,
                                e.takenAt.toString(Qt::ISODateWithMs)})
        q.addBindValue(NotNull(text));
    Exec(q);
    // The 序号 value SQLite assigned. Remove and SetReason take this value.
    e.id = q.lastInsertId().toLongLong();
}

QList<JournalEntry> LaneJournal::Entries() const
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Rows are read once, in order, so no scrolling is needed. The value(n) indices follow the
    // select list, and the two must change together.
    q.setForwardOnly(true);
    Exec(q, QStringLiteral("select 序号, 键, 管道, 客户名称, 品名, 重量, 模式, 进出货, 操作员, 备注, 时间, 拒收原因 from ")
                + Table + QStringLiteral(" order by 序号"));
    QList<JournalEntry> entries;
    while (q.next()) {
        JournalEntry e;
        e.id = q.value(0).toLongLong();
        e.key = q.value(1).toString();
        e.lane = q.value(2).toInt();
        e.customer = q.value(3).toString();
        e.product = q.value(4).toString();
        e.weight = q.value(5).toString();
        e.mode = q.value(6).toString();
        e.direction = q.value(7).toString();
        e.operatorName = q.value(8).toString();
        e.remark = q.value(9).toString();
        e.takenAt = QDateTime::fromString(q.value(10).toString(), Qt::ISODateWithMs);
        e.reason = q.value(11).toString();
        entries << e;
    }
    return entries;
}

// An id that is not present deletes nothing and does not throw.
void LaneJournal::Remove(qint64 id)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("delete from ") + Table + QStringLiteral(" where 序号 = ?"));
    q.addBindValue(id);
    Exec(q);
}

void LaneJournal::SetReason(qint64 id, const QString& reason)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("update ") + Table + QStringLiteral(" set 拒收原因 = ? where 序号 = ?"));
    q.addBindValue(NotNull(reason));
    q.addBindValue(id);
    Exec(q);
}

int LaneJournal::Count() const
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    Exec(q, QStringLiteral("select count(*) from ") + Table);
    // count(*) always returns one row. The 0 applies only if no row comes back.
    return q.next() ? q.value(0).toInt() : 0;
}

// Lanes with no pending loadings are absent from the map. For example, three rows for lane 2 and
// one for lane 7 give {2: 3, 7: 1}.
QMap<int, int> LaneJournal::CountByLane() const
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    Exec(q, QStringLiteral("select 管道, count(*) from ") + Table + QStringLiteral(" group by 管道"));
    QMap<int, int> counts;
    while (q.next())
        counts.insert(q.value(0).toInt(), q.value(1).toInt());
    return counts;
}

} // namespace fuelmon
