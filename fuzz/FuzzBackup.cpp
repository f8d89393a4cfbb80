/*
 * Fuzzes restoring a backup into a small system database that is kept for the whole run. Target
 * builds that SQLite database from kSmallSystemDatabase in a temporary folder and writes each
 * input there as a file; readBackup then restores it with SqliteMaintenance under kConnection.
 * fingerprint hashes the schema and every row, so a restore refused with DbError can be compared
 * with the state before it, and checkSound examines a restored one. Any broken rule ends in fail,
 * whose abort the fuzzer and the test both count as a failure.
 */
#include "fuzz/FuzzBackup.h"

#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/maintenance/SqliteMaintenance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace tabulon::fuzz {

// Target splits this text at every ';', so no statement may hold a ';' inside a literal.
const char *const kSmallSystemDatabase =
    "create table Bd_2建立系统主菜单 (编号 integer primary key autoincrement, 主菜单名称 text);"
    "create table Bd_3建立系统子菜单 (编号 integer primary key autoincrement, 主菜单名称 text, 子菜单名称 text);"
    "create table Bd_系统日志 (编号 integer primary key autoincrement, 操作人 text, 操作类型 text, 原始记录 text,"
    " 创建日期 text default (datetime('now')));"
    "create table Bd_用户注册 (编号 integer primary key autoincrement, 用户名称 text, 用户密码 text not null,"
    " 添加 integer default 0 check (添加 in (0, 1)));"
    "create table Bd_5用户菜单权限 (编号 integer primary key autoincrement, 用户名称 text, 主菜单名称 text);"
    "create index Bd_系统日志_ix on Bd_系统日志 (操作人);"
    "create view VIEW11 as select u.用户名称, u.用户密码, u.添加, m.主菜单名称 from Bd_用户注册 u"
    " join Bd_5用户菜单权限 m on lower(m.用户名称) = lower(u.用户名称);"
    "insert into Bd_2建立系统主菜单 (主菜单名称) values ('系统管理');"
    "insert into Bd_3建立系统子菜单 (主菜单名称, 子菜单名称) values ('系统管理', '恢复数据库');"
    "insert into Bd_用户注册 (用户名称, 用户密码, 添加) values ('admin', 'd41d8cd98f00b204e9800998ecf8427e', 1);"
    "insert into Bd_5用户菜单权限 (用户名称, 主菜单名称) values ('admin', '系统管理');"
    "insert into Bd_系统日志 (操作人, 操作类型, 原始记录) values ('admin', '登录', '');";

namespace {

// The one connection name shared by the target database, the checks and the restore.
const QString kConnection = QStringLiteral("fuzz-restore");

[[noreturn]] void fail(const char *why, const QString &detail = {})
{
    std::fprintf(stderr, "%s %s\n", why, qPrintable(detail));
    std::abort();
}

// The database the inputs are restored into, for the whole run.
class Target {
public:
    Target()
    {
        if (!m_dir.isValid())
            fail("no temporary directory");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("target.db")));
        if (!db.open())
            fail("target not opened", db.lastError().text());
        QSqlQuery q(db);
        for (const QString &statement : QString::fromUtf8(kSmallSystemDatabase).split(';', Qt::SkipEmptyParts))
            if (!q.exec(statement))
                fail("target not made", q.lastError().text());
    }
    // Each input overwrites the same file, so only the current one is on disk.
    QString input(const QByteArray &bytes) const
    {
        const QString path = m_dir.filePath(QStringLiteral("input.bak"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            fail("cannot write the input");
        return path;
    }

private:
    QTemporaryDir m_dir;
};

// Everything the database holds: its schema and every row of every table.
QByteArray fingerprint()
{
    // Does not open the connection: it relies on Target having opened it.
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QSqlQuery schema(db);
    // Ordered by type and name so the hash does not depend on catalogue order.
    if (!schema.exec(QStringLiteral("select type, name, coalesce(sql, '') from sqlite_master order by type, name")))
        fail("schema not read", schema.lastError().text());
    QStringList tables;
    while (schema.next()) {
        for (int c = 0; c < 3; ++c)
            hash.addData(schema.value(c).toString().toUtf8() + '\0');
        if (schema.value(0).toString() == QLatin1String("table"))
            tables << schema.value(1).toString();
    }
    for (const QString &table : tables) {
        QSqlQuery rows(db);
        // Doubling any double quote keeps every table name a single quoted identifier.
        if (!rows.exec(QStringLiteral("select * from \"%1\"").arg(QString(table).replace('"', QLatin1String("\"\"")))))
            fail("rows not read", table + QStringLiteral(": ") + rows.lastError().text());
        while (rows.next())
            for (int c = 0; c < rows.record().count(); ++c)
                hash.addData(rows.value(c).toString().toUtf8() + '\0');
    }
    return hash.result();
}

// A restored database: sound, with the system's tables readable.
void checkSound()
{
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("pragma integrity_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok"))
        fail("a damaged database was restored", q.value(0).toString());
    for (const QString &table : SqlDialect::systemTables() + QStringList{QStringLiteral("VIEW11")})
        if (!q.exec(QStringLiteral("select count(*) from ") + table))
            fail("a restored database lacks", table);
    // Called for its reads: it fails if any table's rows cannot be read.
    fingerprint();
}

} // namespace

void readBackup(const std::uint8_t *data, std::size_t size)
{
    // Built on the first input only. The database is not reset, so each input meets whatever
    // earlier restores left.
    static Target target;
    const QString path = target.input(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QByteArray before = fingerprint();
    try {
        SqliteMaintenance().restore(kConnection, QString(), path);
    } catch (const DbError &) {
        // A refusal must leave schema and rows exactly as fingerprinted before the restore.
        if (fingerprint() != before)
            fail("a refused backup changed the database");
        return;
    }
    checkSound();
}

} // namespace tabulon::fuzz
