/*
 * Sets up a private copy of tabulon-cli against a prepared test database and runs it as a child
 * process. The constructor fills the TestDatabase with the delivered tables and a clerk user,
 * copies the built program into its own temporary directory, and writes a Para.wdv there
 * describing the connection. A failure at any step stores a skip reason and leaves m_ready false,
 * so isOpen reports false. run starts the copy with credentials from its environment or standard
 * input, and log and customers read back the rows the program wrote, through the rig's own
 * connection.
 */
#include "CliRig.h"

#include "db/ParaFile.h"
#include "db/Query.h"
#include "platform/TextUtil.h"
#include "tabledesign/DeliveredDatabase.h"
#include "users/LoginCheck.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Inserts one Bd_用户注册 row with the name, the password digest and one boolean per column of
// LoginCheck::rightColumns. Only the columns named in rights are True. It then adds one Bd_5用户菜单权限
// row for each group.
void addUser(TestDatabase& db, const QString& name, const QString& password, const QStringList& rights,
             const QStringList& groups)
{
    QStringList columns{QStringLiteral("用户名称"), QStringLiteral("用户密码")};
    QStringList marks{QStringLiteral(":A"), QStringLiteral(":B")};
    // Each right column is paired by index with a parameter :R<i>. With three right columns, for
    // example, the marks are :A,:B,:R0,:R1,:R2, and the second loop binds R0..R2 in the same
    // order.
    const QStringList all = LoginCheck::rightColumns();
    for (int i = 0; i < all.size(); ++i) {
        columns << all[i];
        marks << QStringLiteral(":R%1").arg(i);
    }
    Query q(db.connectionName());
    q.setSql(QStringLiteral("insert into Bd_用户注册 (%1) values (%2)").arg(columns.join(','), marks.join(',')));
    q.setParam(QStringLiteral("A"), name);
    // Only TextUtil::passwordDigest of the password is stored, never the text itself.
    q.setParam(QStringLiteral("B"), TextUtil::passwordDigest(password));
    for (int i = 0; i < all.size(); ++i)
        q.setParam(QStringLiteral("R%1").arg(i),
                   db.dialect().convertInput(FieldType::Boolean, rights.contains(all[i]) ? QStringLiteral("True") : QStringLiteral("False")).value);
    q.execSql();
    for (const QString& group : groups)
        Query::exec(db.connectionName(), {QStringLiteral("insert into Bd_5用户菜单权限 (用户名称, 主菜单名称) values (:A, :B)")},
                    {{QStringLiteral("A"), name}, {QStringLiteral("B"), group}});
}

} // namespace

QString CliRig::program()
{
    // The path comes from TABULON_APPDIR; if that variable is unset, the result is just
    // "/tabulon-cli".
    return qEnvironmentVariable("TABULON_APPDIR") + QStringLiteral("/tabulon-cli");
}

CliRig::CliRig(Backend backend) : m_db(backend)
{
    if (!m_db.isOpen()) {
        m_skipReason = m_db.skipReason();
        return;
    }
    // The delivered tables must exist before addUser, because it inserts into Bd_用户注册 and
    // Bd_5用户菜单权限.
    DeliveredDatabase::create(m_db.connectionName(), m_db.dialect());
    addUser(m_db, QStringLiteral("clerk"), QStringLiteral("秘密 1"), {QStringLiteral("查询")}, {QStringLiteral("业务数据")});

    // The program beside its own Para.wdv, as installed.
    const QString copy = m_appDir.filePath(QStringLiteral("tabulon-cli"));
    // A failed copy, for example when the program was never built, turns into a skip rather than a
    // test failure.
    if (!QFile::copy(program(), copy)) {
        m_skipReason = QStringLiteral("tabulon-cli not built at ") + program();
        return;
    }
    ConnectionSettings s;
    s.backend = backend;
    if (backend == Backend::Sqlite) {
        s.database = m_db.sqliteFile();
    } else {
        // PostgreSQL settings come entirely from the TABULON_TEST_PG_* variables; the server is
        // written as "host:port".
        s.server = qEnvironmentVariable("TABULON_TEST_PG_HOST") + ':' + qEnvironmentVariable("TABULON_TEST_PG_PORT");
        s.database = qEnvironmentVariable("TABULON_TEST_PG_DB");
        s.user = qEnvironmentVariable("TABULON_TEST_PG_USER");
        s.password = qEnvironmentVariable("TABULON_TEST_PG_PASSWORD");
        // The rig's current schema is remembered so that run can point the child at the same
        // schema through PGOPTIONS.
        Query q(m_db.connectionName());
        q.setSql(QStringLiteral("select current_schema()"));
        q.open();
        m_schema = q.text(0);
    }
    QString error;
    if (!ParaFile::write(m_appDir.filePath(QStringLiteral("Para.wdv")), s, &error)) {
        m_skipReason = error;
        return;
    }
    // This flag is set only after every step above succeeded; isOpen depends on it.
    m_ready = true;
}

CliRig::Run CliRig::run(const QStringList& arguments, const QString& user, const QString& password,
                        const QByteArray* stdinText)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited credentials are removed first, so the child sees only this call's user and
    // password. When stdinText is given, it sees none and must read them from standard input.
    env.remove(QStringLiteral("TABULON_USER"));
    env.remove(QStringLiteral("TABULON_PASSWORD"));
    if (!stdinText) {
        env.insert(QStringLiteral("TABULON_USER"), user);
        env.insert(QStringLiteral("TABULON_PASSWORD"), password);
    }
    // The test's own schema on the shared server (libpq reads the variable).
    if (!m_schema.isEmpty())
        env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-csearch_path=") + m_schema);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_work.path());
    p.start(m_appDir.filePath(QStringLiteral("tabulon-cli")), arguments);
    Run r;
    // If the program does not start within 10 s, a Run with exit code -1 and empty output is
    // returned.
    if (!p.waitForStarted(10000))
        return r;
    if (stdinText)
        p.write(*stdinText);
    // Closing standard input gives the child end-of-file, so a program reading credentials from an
    // empty input ends instead of waiting.
    p.closeWriteChannel();
    // After 2 minutes the child is killed and reaped, and the default Run with exit code -1 is
    // returned.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash also gives -1. Standard output stays as raw bytes so tests can check its exact
    // bytes, while standard error is decoded as UTF-8.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Returns one entry per log row of the operation, in 编号 order. An export of 销售记录 by admin, for
// example, gives "admin/销售记录表格".
QStringList CliRig::log(const QString& operation)
{
    Query q(m_db.connectionName());
    q.setSql(QStringLiteral("select 操作人, 原始记录 from Bd_系统日志 where 操作类型=:A order by 编号"));
    q.setParam(QStringLiteral("A"), operation);
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << q.text(0) + '/' + q.text(1);
    return rows;
}

QStringList CliRig::customers()
{
    Query q(m_db.connectionName());
    q.setSql(QStringLiteral("select 客户 from Bd_销售记录 order by 编号"));
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << q.text(0);
    return rows;
}
