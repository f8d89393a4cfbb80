// The restore program on SQLite and PostgreSQL: a backup comes back, and a
// file that is not a sound backup of the system leaves the database as it was.
#include "restore/TForm1.h"
#include "restore/TRestoreLoginFrm.h"
#include "db/maintenance/DatabaseMaintenance.h"
#include "db/DbConnector.h"
#include "db/ParaFile.h"
#include "db/PasswordHash.h"
#include "db/Query.h"
#include "db/journal/UndoJournal.h"
#include "db/maintenance/PreRestoreBackup.h"
#include "platform/Shell.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/TestDatabase.h"
#include "support/tds/TdsListener.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// Reads an environment variable as UTF-8 text; a variable that is not set gives an empty string,
// which the PostgreSQL settings below then carry as they are.
QString env(const char* name)
{
    return QString::fromUtf8(qgetenv(name));
}

// An installation on one engine: Para.wdv beside the main program, Restore/
// below it, a database of its own holding the delivered tables, and the
// connection "setup" to that database for preparing and checking.
class Installation {
public:
    // The steps run in a fixed order: folder, settings, for PostgreSQL a fresh database, then
    // Para.wdv, then the "setup" connection, then the delivered tables. Each failure stores its
    // reason in skip and returns early with open still false, which OPEN_INSTALLATION turns into a
    // skipped test.
    explicit Installation(Backend backend)
    {
        // The restore window is always built on this subfolder's path, while Para.wdv is written
        // into its parent, the installation folder.
        QDir(dir.path()).mkpath(QStringLiteral("Restore"));
        settings.backend = backend;
        if (backend == Backend::Sqlite) {
            // A bare file name; the installation folder is passed to DbConnector::open beside the
            // settings.
            settings.database = QStringLiteral("tabulon.db");
        } else {
            if (!TestDatabase::postgresAvailable()) {
                skip = QStringLiteral("PostgreSQL test server not running (TABULON_TEST_PG_HOST unset); "
                                      "run the tests through scripts/test.sh");
                return;
            }
            settings.server = env("TABULON_TEST_PG_HOST") + ':' + env("TABULON_TEST_PG_PORT");
            settings.user = env("TABULON_TEST_PG_USER");
            settings.password = env("TABULON_TEST_PG_PASSWORD");
            // Id128 gives the UUID as 32 lowercase hex digits without braces or dashes, so the
            // first 12 keep the name to letters, digits and an underscore; it can then be spliced
            // unquoted into create and drop statements, and runs that share the server do not
            // collide.
            settings.database = QStringLiteral("restore_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
            // Set only on PostgreSQL; the destructor drops a database only when this is non-empty,
            // so the SQLite file simply goes with the temporary folder.
            m_pgDatabase = settings.database;
            // adminExec fills skip itself when the server refuses.
            if (!adminExec(QStringLiteral("create database ") + m_pgDatabase))
                return;
        }
        if (!ParaFile::write(dir.filePath(QStringLiteral("Para.wdv")), settings, nullptr)) {
            skip = QStringLiteral("Para.wdv could not be written");
            return;
        }
        // Every helper of this class works through the connection named "setup".
        const DbConnector::Result r = DbConnector::open(settings, dir.path(), QStringLiteral("setup"));
        if (!r.ok) {
            skip = r.errors.join('\n');
            return;
        }
        // The dialect is made before DeliveredDatabase::create because that call needs it, and
        // open becomes true only once both have run.
        dialect = makeDialect(backend);
        DeliveredDatabase::create(QStringLiteral("setup"), *dialect);
        open = true;
    }

    // The connection is closed before the drop, and the drop uses "with (force)" so that sessions
    // the restore program may have left open do not block it; the temporary folder member is
    // destroyed after this body, taking Para.wdv and any SQLite file with it.
    ~Installation()
    {
        DbConnector::close(QStringLiteral("setup"));
        if (!m_pgDatabase.isEmpty())
            adminExec(QStringLiteral("drop database if exists ") + m_pgDatabase + QStringLiteral(" with (force)"));
    }

    // The path a TForm1 is constructed with, as the restore program would see it from its own
    // folder.
    QString restoreDir() const { return dir.filePath(QStringLiteral("Restore")); }
    QString file(const QString& name) const { return dir.filePath(name); }

    // Returns the first column of the first row; the table name is spliced into the SQL as given.
    int count(const QString& table)
    {
        Query q(QStringLiteral("setup"));
        q.setSql(QStringLiteral("select count(*) from ") + table);
        q.open();
        return q.value(0).toInt();
    }
    // Any row from the dialect's existence query, bound to parameter A, counts as the table being
    // there.
    bool hasTable(const QString& table)
    {
        Query q(QStringLiteral("setup"));
        q.setSql(dialect->tableExistsQuery());
        q.setParam(QStringLiteral("A"), table);
        q.open();
        return !q.isEmpty();
    }
    void exec(const QString& statement) { Query::exec(QStringLiteral("setup"), {statement}); }

    // Every row of every table of the system but the operation log and the
    // undo journal (which a restore writes to), as text, in a fixed order.
    QMap<QString, QStringList> allRows()
    {
        // Each value becomes text, NULL as "<null>" so it stays apart from an empty string, and a
        // row joins its values with "|"; the row (1, '后来') becomes "1|后来". Sorting each table's
        // rows lets two snapshots compare equal whatever order the engine returns.
        QMap<QString, QStringList> tables;
        // Lowercased because every table name is lowercased before it is looked up here.
        const QStringList skipped{QStringLiteral("bd_系统日志"), UndoJournal::stepsTable().toLower(),
                                  UndoJournal::rowsTable().toLower()};
        // tables() lists tables only, not views, so VIEW11 never enters the snapshot.
        for (const QString& table : QSqlDatabase::database(QStringLiteral("setup")).tables()) {
            const QString name = table.toLower();
            // The prefix test runs on the lowercased name, so Bd_ and BD_ both pass; any table
            // without one of the two prefixes is left out.
            if (!(name.startsWith(QLatin1String("bd_")) || name.startsWith(QLatin1String("bsys_"))) || skipped.contains(name))
                continue;
            Query q(QStringLiteral("setup"));
            q.setSql(QStringLiteral("select * from ") + table);
            q.open();
            QStringList rows;
            for (q.first(); !q.eof(); q.next()) {
                QStringList values;
                for (int c = 0; c < q.columnCount(); ++c)
                    values << (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
                rows << values.join(QLatin1Char('|'));
            }
            rows.sort();
            tables.insert(name, rows);
        }
        return tables;
    }

    // The journal's restore steps: operator, rows, note (the backup taken before).
    QStringList restoreSteps()
    {
        // Each step comes back as "operator/rows/note", ordered by the journal's number; as the
        // note is a file path with slashes of its own, callers take the first two fields by
        // splitting and the path with section('/', 2).
        Query q(QStringLiteral("setup"));
        q.setSql(QStringLiteral("select 操作员, 行数, 说明 from ") + UndoJournal::stepsTable()
                 + QStringLiteral(" where 操作 = '数据恢复' order by 编号"));
        q.open();
        QStringList steps;
        for (q.first(); !q.eof(); q.next())
            steps << q.text(0) + '/' + q.text(1) + '/' + q.text(2);
        return steps;
    }

    // Runs the restore program's window on a file, logging in as the given
    // user when it asks; returns the last message.
    QString restoreWith(const QString& path, ScriptedUiServices& script, const QString& user = QStringLiteral("admin"),
                        const QString& password = QString())
    {
        // Captures user and password by value, since the handler runs later, inside BitBtn2Click;
        // a dialog that is not the login dialog is rejected, and the login's own result is
        // returned after its OK button is clicked.
        script.modalHandlers.push_back([=](QDialog* d) {
            auto* login = qobject_cast<TRestoreLoginFrm*>(d);
            if (!login)
                return int(QDialog::Rejected);
            login->Edit1->setText(user);
            login->Edit2->setText(password);
            login->BitBtn1->click();
            return login->result();
        });
        // The form lives only for this call, so status is copied out before it is destroyed.
        TForm1 form(restoreDir());
        // Returning a text no message ever has makes every comparison against an expected message
        // fail at once when the window cannot connect.
        if (!form.FormShow() || !form.isConnected())
            return QStringLiteral("no connection");
        // The path goes into the box exactly as given; the first test pads it with spaces.
        form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(path);
        form.BitBtn2Click();
        status = form.statusText();
        // An empty string when the window showed no message at all.
        return script.last() ? script.last()->text : QString();
    }

    QTemporaryDir dir;
    ConnectionSettings settings;
    std::unique_ptr<SqlDialect> dialect;
    bool open = false;
    QString skip;
    QString status;

private:
    // Works through a connection of its own to the server's standing database, named by
    // TABULON_TEST_PG_DB, since PostgreSQL cannot create or drop a database over a connection to
    // that same database.
    bool adminExec(const QString& statement)
    {
        bool ok = false;
        {
            // The inner block destroys this handle before removeDatabase runs, as Qt warns about
            // removing a connection that is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pgadmin"));
            db.setHostName(env("TABULON_TEST_PG_HOST"));
            db.setPort(env("TABULON_TEST_PG_PORT").toInt());
            db.setUserName(env("TABULON_TEST_PG_USER"));
            db.setPassword(env("TABULON_TEST_PG_PASSWORD"));
            db.setDatabaseName(env("TABULON_TEST_PG_DB"));
            // exec is reached only when open succeeds; either failure leaves ok false.
            ok = db.open() && QSqlQuery(db).exec(statement);
            if (!ok)
                skip = QStringLiteral("PostgreSQL test server refused: ") + statement;
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("pgadmin"));
        return ok;
    }
    QString m_pgDatabase;
};

// QSKIP returns from the calling function, so this macro belongs only directly in a test slot;
// var.skip holds the reason the constructor stored.
#define OPEN_INSTALLATION(var, backendValue)                                                    \
    Installation var(static_cast<Backend>(backendValue));                                        \
    if (!var.open)                                                                              \
        QSKIP(qPrintable(var.skip))

} // namespace

class TestRestore : public QObject {
    Q_OBJECT

private slots:
    void backupRestoredAndChangeGone_data() { addBackendRows(); }
    // Backs up the delivered database, then deletes every sales row and adds a table, and expects
    // the restore to bring the rows back and take the new table away.
    void backupRestoredAndChangeGone()
    {
        QFETCH(int, backend);
        OPEN_INSTALLATION(inst, backend);
        const QString backup = inst.file(QStringLiteral("a.bak"));
        // The arguments are the connection to back up, the database's name and the file to write.
        DatabaseMaintenance::forBackend(inst.dialect->backend())->backup(QStringLiteral("setup"), inst.settings.database, backup);
        const int before = inst.count(QStringLiteral("Bd_销售记录"));
        // The delivered rows must be there, otherwise getting them back would prove nothing.
        QVERIFY(before > 0);
        inst.exec(QStringLiteral("delete from Bd_销售记录"));
        // A table made after the backup shows that the restore replaces the whole database rather
        // than merging into it.
        inst.exec(QStringLiteral("create table Bd_后来的表 (a int)"));

        ScriptedUiServices script;
        // The spaces around the path must be trimmed for the restore to find the file.
        QCOMPARE(inst.restoreWith(QStringLiteral("  ") + backup + QStringLiteral(" "), script),
                 QStringLiteral("数据库还原成功！"));
        // Exactly two messages, the question before restoring and the result; the login dialog
        // goes through the modal handler and is not counted here.
        QCOMPARE(script.messages.size(), size_t(2));
        QCOMPARE(script.messages[0].text, QStringLiteral("还原数据库将覆盖现在的数据库所有内容,您确定要还原备份数据库吗？"));
        QCOMPARE(script.messages[0].caption, QStringLiteral("提示!"));
        QCOMPARE(script.messages[1].caption, QStringLiteral("提示"));
        QCOMPARE(inst.status, QStringLiteral("数据库还原成功！"));
        QCOMPARE(inst.count(QStringLiteral("Bd_销售记录")), before);
        QVERIFY(!inst.hasTable(QStringLiteral("Bd_后来的表")));
        // The login view comes back with its tables.
        QVERIFY(inst.count(QStringLiteral("VIEW11")) > 0);
        // The restored database records the restore and its file.
        Query log(QStringLiteral("setup"));
        log.setSql(QStringLiteral("select 操作人, 原始记录 from Bd_系统日志 where 操作类型='数据恢复'"));
        log.open();
        // One log row of the restore type in the restored database, with an empty operator field
        // and, as its record, the backup path without the padding spaces.
        QCOMPARE(log.recordCount(), 1);
        QCOMPARE(log.text(0), QString());
        QCOMPARE(log.text(1), backup);
    }

    // A restore first backs up the database it replaces, and the restored
    // database's journal names that backup (also where the restored backup is
    // of a version without the journal); restoring it gives every row back.
    void restoreIsUndoable_data()
    {
        // Two backends times two kinds of backup give four rows.
        QTest::addColumn<int>("backend");
        QTest::addColumn<bool>("backupWithJournal");
        for (const auto& [name, b] : {std::pair{"sqlite", Backend::Sqlite}, std::pair{"postgresql", Backend::Postgres}}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 backup with the journal").arg(name))) << int(b) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 backup of an earlier version").arg(name))) << int(b) << false;
        }
    }
    void restoreIsUndoable()
    {
        QFETCH(int, backend);
        QFETCH(bool, backupWithJournal);
        OPEN_INSTALLATION(inst, backend);
        // Dropping these four tables before the backup makes it stand for a version that had no
        // journal.
        const QStringList journal{QStringLiteral("Bd_7撤销日志"), QStringLiteral("Bsys_7撤销日志"),
                                  QStringLiteral("Bd_8撤销内容"), QStringLiteral("Bsys_8撤销内容")};
        if (!backupWithJournal)
            for (const QString& t : journal)
                inst.exec(QStringLiteral("drop table ") + t);
        const QString old = inst.file(QStringLiteral("old.bak"));
        DatabaseMaintenance::forBackend(inst.dialect->backend())->backup(QStringLiteral("setup"), inst.settings.database, old);
        // The live database gets its journal back after the backup, so only the backup lacks it;
        // the restored database must still end up holding a restore step.
        if (!backupWithJournal)
            DeliveredDatabase::ensureUndoJournal(QStringLiteral("setup"), *inst.dialect);
        // The work since the backup: rows deleted, changed and added.
        inst.exec(QStringLiteral("delete from Bd_销售记录 where 编号 = 1"));
        inst.exec(QStringLiteral("update Bd_销售记录 set 客户 = '改过的客户' where 编号 = 2"));
        inst.exec(QStringLiteral("insert into Bd_销售记录 (客户) values ('新客户')"));
        inst.exec(QStringLiteral("create table Bd_后来的表 (编号 int, a varchar(10))"));
        inst.exec(QStringLiteral("insert into Bd_后来的表 values (1, '后来')"));
        // This snapshot holds the deleted, changed and added rows and the later table, all of
        // which the restore is expected to undo.
        const QMap<QString, QStringList> before = inst.allRows();
        QVERIFY(before.value(QStringLiteral("bd_销售记录")).join('\n').contains(QStringLiteral("|新客户|")));
        QCOMPARE(before.value(QStringLiteral("bd_后来的表")), QStringList{QStringLiteral("1|后来")});

        ScriptedUiServices script;
        QCOMPARE(inst.restoreWith(old, script), QStringLiteral("数据库还原成功！"));
        QVERIFY(inst.allRows() != before);
        QVERIFY(!inst.hasTable(QStringLiteral("Bd_后来的表")));
        const QStringList steps = inst.restoreSteps();
        QCOMPARE(steps.size(), 1);
        // The operator and the row count, in that order.
        const QStringList step = steps[0].split('/').mid(0, 2);
        QCOMPARE(step, (QStringList{QStringLiteral("admin"), QStringLiteral("0")}));
        // section keeps everything from the third field on, slashes included, so the whole path of
        // the backup taken before the restore survives.
        const QString safety = steps[0].section('/', 2);
        // The backup taken before a restore goes into a folder inside the installation folder, not
        // inside Restore.
        QCOMPARE(QFileInfo(safety).absolutePath(), QDir(inst.dir.path()).filePath(QStringLiteral("恢复前备份")));
        QVERIFY(QFileInfo(safety).fileName().startsWith(QStringLiteral("恢复前-")));
        QVERIFY(QFileInfo(safety).isFile());

        // Restoring that backup takes the restore back, and is itself undoable.
        ScriptedUiServices back;
        // The backup taken before the first restore predates it and so holds none of its steps;
        // restoring it adds one new step, which is why exactly one is expected.
        QCOMPARE(inst.restoreWith(safety, back), QStringLiteral("数据库还原成功！"));
        QCOMPARE(inst.allRows(), before);
        const QStringList again = inst.restoreSteps();
        QCOMPARE(again.size(), 1);
        const QString second = again[0].section('/', 2);
        // A second restore writes a new backup file instead of overwriting the first.
        QVERIFY(second != safety);
        QVERIFY(QFileInfo(second).isFile());
    }

    // When the backup before the restore fails, the window says why and asks;
    // Cancel changes nothing, OK restores without a way back.
    void failedBackupBeforeTheRestoreAsks_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("cancel") << false;
        QTest::newRow("restore anyway") << true;
    }
    // Only the SQLite engine is used; the backup before the restore is made to fail by a file
    // sitting where its folder would be made.
    void failedBackupBeforeTheRestoreAsks()
    {
        QFETCH(bool, goOn);
        OPEN_INSTALLATION(inst, int(Backend::Sqlite));
        const QString backup = inst.file(QStringLiteral("a.bak"));
        DatabaseMaintenance::forBackend(Backend::Sqlite)->backup(QStringLiteral("setup"), inst.settings.database, backup);
        inst.exec(QStringLiteral("delete from Bd_销售记录"));
        // A file where the folder of those backups would go.
        QFile blocker(PreRestoreBackup::folder(inst.dir.path()));
        // An empty file is enough to stop the folder from being made at that path.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        ScriptedUiServices script;
        // The answers are used in order: OK to the first question, then OK or Cancel to the
        // question about going on without a backup.
        script.answers = {UiServices::Answer::Ok, goOn ? UiServices::Answer::Ok : UiServices::Answer::Cancel};
        const QString said = inst.restoreWith(backup, script);
        // Question, the failure question, and with OK a third message for the result; Cancel stops
        // after two.
        QCOMPARE(script.messages.size(), size_t(goOn ? 3 : 2));
        // The second message is the one that reports the failed backup and asks.
        const ScriptedUiServices::Message& asked = script.messages[1];
        QVERIFY2(asked.text.startsWith(QStringLiteral("还原前没有能备份现在的数据库：\n恢复前备份的目录无法建立：")),
                 qPrintable(asked.text));
        QVERIFY(asked.text.endsWith(QStringLiteral("不备份就还原，以后将没有办法回到现在的数据。您确定还要还原吗？")));
        QCOMPARE(asked.buttons, UiServices::Buttons::OkCancel);
        if (goOn) {
            QCOMPARE(said, QStringLiteral("数据库还原成功！"));
            QVERIFY(inst.count(QStringLiteral("Bd_销售记录")) > 0);
            QCOMPARE(inst.restoreSteps(), QStringList());   // no backup to name
        } else {
            QCOMPARE(inst.status, QStringLiteral("没有还原数据库。"));
            // The sales rows deleted after the backup are still gone, so Cancel restored nothing.
            QCOMPARE(inst.count(QStringLiteral("Bd_销售记录")), 0);
            QCOMPARE(inst.restoreSteps(), QStringList());
        }
    }

    // The undo window starts Restore with "--file <backup>": the file goes into the path box.
    void fileGivenByTheUndoWindow()
    {
        // The value after "--file" is returned; without that option the result is empty.
        QCOMPARE(TForm1::fileArgument({QStringLiteral("Restore"), QStringLiteral("--start-main"), QStringLiteral("--file"),
                                       QStringLiteral("/备份/恢复前-20260101-120000.bak")}),
                 QStringLiteral("/备份/恢复前-20260101-120000.bak"));
        QCOMPARE(TForm1::fileArgument({QStringLiteral("Restore"), QStringLiteral("--start-main")}), QString());
        QTemporaryDir elsewhere;
        // A folder with no Para.wdv; setRestoreFile fills the path box without FormShow having
        // run.
        TForm1 form(elsewhere.filePath(QStringLiteral("Restore")));
        form.setRestoreFile(QStringLiteral("/备份/a.bak"));
        QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QStringLiteral("/备份/a.bak"));
    }

    void notABackupLeavesTheDatabase_data()
    {
        // Two engines times four kinds give eight rows, and three SQLite-only kinds make eleven.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("kind");
        for (const auto& [name, b] : {std::pair{"sqlite", Backend::Sqlite}, std::pair{"postgresql", Backend::Postgres}})
            for (const char* kind : {"text file", "other database", "damaged backup", "missing file"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, kind))) << int(b) << QString::fromLatin1(kind);
        // Damage a quick check does not see: an index that disagrees with its
        // table or breaks its uniqueness, a login view over a missing table.
        for (const char* kind : {"index out of step", "broken login view", "unique index over repeated values"})
            QTest::newRow(qPrintable(QStringLiteral("sqlite %1").arg(kind))) << int(Backend::Sqlite) << QString::fromLatin1(kind);
    }
    // Each kind leaves at bad.bak something the restore must refuse, after which the live database
    // must still be as the test last changed it.
    void notABackupLeavesTheDatabase()
    {
        QFETCH(int, backend);
        QFETCH(QString, kind);
        OPEN_INSTALLATION(inst, backend);
        const QString bad = inst.file(QStringLiteral("bad.bak"));
        if (kind == QLatin1String("text file")) {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The QFile closes when it leaves this block, so the text is on disk before the
            // restore reads it.
            f.write("这不是备份\n");
        } else if (kind == QLatin1String("other database")) {
            makeOtherDatabase(inst, bad);
        } else if (kind == QLatin1String("damaged backup")) {
            DatabaseMaintenance::forBackend(inst.dialect->backend())->backup(QStringLiteral("setup"), inst.settings.database, bad);
            damage(bad, Backend(backend));
        } else if (kind != QLatin1String("missing file")) {
            // The index exists only so the backup carries one for rewriteSchema to edit, and it is
            // dropped again at once in the live database.
            inst.exec(QStringLiteral("create index 客户_ix on Bd_销售记录 (客户)"));
            DatabaseMaintenance::forBackend(inst.dialect->backend())->backup(QStringLiteral("setup"), inst.settings.database, bad);
            inst.exec(QStringLiteral("drop index 客户_ix"));
            rewriteSchema(bad, kind);
        }
        // Changes made after the backup must survive the failed restore.
        inst.exec(QStringLiteral("delete from Bd_销售记录"));
        inst.exec(QStringLiteral("create table Bd_后来的表 (a int)"));
        // A restore that stopped half way could change the menu table, so its row count is kept
        // for comparison.
        const int menuRows = inst.count(QStringLiteral("Bd_2建立系统主菜单"));

        ScriptedUiServices script;
        const QString said = inst.restoreWith(bad, script);
        QVERIFY2(said.startsWith(QStringLiteral("数据库没有还原成功！\n\n")), qPrintable(said));
        // The fixed prefix is twelve characters, ten of text and two line breaks, so more than
        // fourteen demands at least three characters of reason after it.
        QVERIFY(said.size() > 14);   // and why
        QCOMPARE(script.last()->caption, QStringLiteral("提示"));
        QCOMPARE(inst.status, QStringLiteral("数据库没有还原成功！"));
        QCOMPARE(inst.count(QStringLiteral("Bd_销售记录")), 0);
        // Both the emptied sales table and the untouched menu table must be as they were before
        // the restore was tried.
        QCOMPARE(inst.count(QStringLiteral("Bd_2建立系统主菜单")), menuRows);
        QVERIFY(inst.hasTable(QStringLiteral("Bd_后来的表")));
    }

    // Started by the main program's 恢复数据库, Restore starts the main program
    // again when it closes after a successful restore, and only then.
    void mainProgramStartsAgain_data()
    {
        // Three rows: started from the main program and restored, started from it and failed,
        // started on its own and restored.
        QTest::addColumn<bool>("fromMainProgram");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("starts");
        QTest::newRow("restored") << true << true << true;
        QTest::newRow("restore failed") << true << false << false;
        QTest::newRow("started on its own") << false << true << false;
    }
    void mainProgramStartsAgain()
    {
        QFETCH(bool, fromMainProgram);
        QFETCH(bool, sound);
        QFETCH(bool, starts);
        OPEN_INSTALLATION(inst, int(Backend::Sqlite));
        const QString backup = inst.file(QStringLiteral("a.bak"));
        // An unsound file is a plain text file, which the restore refuses.
        if (sound) {
            DatabaseMaintenance::forBackend(Backend::Sqlite)->backup(QStringLiteral("setup"), inst.settings.database, backup);
        } else {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("这不是备份\n");
        }
        ScriptedUiServices script;
        RecordingShell shell;
        // The recording shell takes the place of the real one, so starting the main program is
        // recorded instead of done.
        Shell::setInstance(&shell);
        {
            TForm1 form(inst.restoreDir());
            form.setStartMainAfterRestore(fromMainProgram);
            QVERIFY(form.FormShow());
            form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(backup);
            // The login handler is pushed only after FormShow, just before the click that opens
            // the login.
            script.modalHandlers.push_back([](QDialog* d) {
                auto* login = qobject_cast<TRestoreLoginFrm*>(d);
                if (!login)
                    return int(QDialog::Rejected);
                login->Edit1->setText(QStringLiteral("admin"));
                login->BitBtn1->click();
                return login->result();
            });
            form.BitBtn2Click();
            QCOMPARE(form.hasRestored(), sound);
            // Nothing is started while the window is still open, even after a successful restore.
            QVERIFY(shell.calls.empty());   // not before the window closes
            form.reject();
        }
        // Reset before the recording shell goes out of scope at the end of this function.
        Shell::setInstance(nullptr);
        QCOMPARE(shell.calls.size(), size_t(starts ? 1 : 0));
        if (starts)
            QCOMPARE(shell.calls[0].program, QDir::cleanPath(inst.dir.path()) + QStringLiteral("/tabulon"));
    }

    // The label's text has to go empty and then come back, each within two seconds; QTRY keeps the
    // event loop running while it waits, so the form's timer can fire.
    void sloganBlinks()
    {
        QTemporaryDir elsewhere;
        TForm1 form(elsewhere.filePath(QStringLiteral("Restore")));
        auto* slogan = form.findChild<QLabel*>(QStringLiteral("RzMarqueeStatus1"));
        QVERIFY(slogan);
        QCOMPARE(slogan->text(), QStringLiteral("真诚 共赢 创新 精业"));
        QTRY_COMPARE_WITH_TIMEOUT(slogan->text(), QString(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(slogan->text(), QStringLiteral("真诚 共赢 创新 精业"), 2000);
    }

    // Before anything is restored, a user whose rights include the
    // maintenance group logs in, checked against the database.
    void restoreAsksForAMaintainer_data()
    {
        // The last row cancels the login, so the last message is still the question asked before
        // it.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("said");
        QTest::newRow("wrong password") << "admin" << "x" << "您输入的用户名或密码不正确,请重新输入!";
        QTest::newRow("unknown user") << "nobody" << "" << "您输入的用户名或密码不正确,请重新输入!";
        QTest::newRow("no maintenance group") << "clerk" << "pw" << "您没有恢复数据库的权限，请用有系统维护权限的用户登录！";
        QTest::newRow("login cancelled") << "" << "" << "还原数据库将覆盖现在的数据库所有内容,您确定要还原备份数据库吗？";
    }
    void restoreAsksForAMaintainer()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, said);
        OPEN_INSTALLATION(inst, int(Backend::Sqlite));
        // clerk's password is stored as an MD5 hash of "pw", the form the login compares against.
        inst.exec(QStringLiteral("insert into Bd_用户注册 (用户名称, 用户密码) values ('clerk', '%1')")
                      .arg(PasswordHash::make(QStringLiteral("pw"), PasswordHash::Form::Md5)));
        // clerk is granted only the business-data menu group, not the maintenance group the
        // restore requires.
        inst.exec(QStringLiteral("insert into Bd_5用户菜单权限 (用户名称, 主菜单名称) values ('clerk', '业务数据')"));
        const QString backup = inst.file(QStringLiteral("a.bak"));
        DatabaseMaintenance::forBackend(Backend::Sqlite)->backup(QStringLiteral("setup"), inst.settings.database, backup);
        inst.exec(QStringLiteral("delete from Bd_销售记录"));

        ScriptedUiServices script;
        // For the cancelled login a handler that rejects every dialog is pushed ahead of the one
        // restoreWith adds.
        if (user.isEmpty())
            script.modalHandlers.push_back([](QDialog*) { return int(QDialog::Rejected); });
        QCOMPARE(inst.restoreWith(backup, script, user, password), said);
        // Whatever went wrong at the login, the sales rows deleted after the backup stay deleted.
        QCOMPARE(inst.count(QStringLiteral("Bd_销售记录")), 0);   // nothing restored
        // The status still reads as after connecting, so the restore never began.
        QCOMPARE(inst.status, QStringLiteral("数据库服务器连接成功！"));
        // A wrong password is logged by name, without the password.
        Query log(QStringLiteral("setup"));
        log.setSql(QStringLiteral("select 操作人, 原始记录 from Bd_系统日志 where 操作类型 = '登录失败'"));
        log.open();
        // Only the two kinds of failure that report a wrong name or password leave a failed-login
        // row; the refused clerk and the cancelled login leave none.
        QCOMPARE(log.recordCount(), said.startsWith(QStringLiteral("您输入的用户名")) ? 1 : 0);
        if (!log.isEmpty())
            QCOMPARE(log.text(0) + '/' + log.text(1), user + '/');

        // The delivered administrator may.
        ScriptedUiServices again;
        // restoreWith's defaults log in as admin with an empty password, the delivered
        // administrator.
        QCOMPARE(inst.restoreWith(backup, again), QStringLiteral("数据库还原成功！"));
        QVERIFY(inst.count(QStringLiteral("Bd_销售记录")) > 0);
    }

    void emptyPathAndMissingParameters()
    {
        OPEN_INSTALLATION(inst, int(Backend::Sqlite));
        ScriptedUiServices script;
        TForm1 form(inst.restoreDir());
        QVERIFY(form.FormShow());
        QCOMPARE(form.statusText(), QStringLiteral("数据库服务器连接成功！"));
        const QLabel* note = form.findChild<QLabel*>(QStringLiteral("Label4"));
        // On SQLite the label for the SQL Server note stays hidden.
        QVERIFY(note && note->isHidden());   // nothing to add on this engine
        // A path of spaces only counts as no path at all.
        form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("   "));
        form.BitBtn2Click();
        QCOMPARE(script.last()->text, QStringLiteral("您没有输入文件名称！"));
        QCOMPARE(script.last()->caption, QStringLiteral("提示！"));

        // Cancel on the question: nothing happens.
        form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(inst.file(QStringLiteral("x.bak")));
        // Cancel answers the question before restoring, so the status does not move.
        script.answers.push_back(UiServices::Answer::Cancel);
        form.BitBtn2Click();
        QCOMPARE(script.last()->caption, QStringLiteral("提示!"));
        QCOMPARE(form.statusText(), QStringLiteral("数据库服务器连接成功！"));

        QTemporaryDir elsewhere;
        // A folder with no Para.wdv above it: FormShow fails and shows the fatal configuration
        // message.
        TForm1 lost(elsewhere.filePath(QStringLiteral("Restore")));
        QVERIFY(!lost.FormShow());
        QCOMPARE(script.last()->text, QStringLiteral("数据配置文件没有找到,系统初始化失败！"));
        QCOMPARE(script.last()->caption, QStringLiteral("严重错误！"));
    }

    // On SQL Server the restore replaces the database as it is (a database in
    // full recovery would refuse it otherwise, for want of a backup of the log's
    // tail); the window says so in a fourth note. It runs where the program
    // itself would refuse the database for its collation.
    void sqlServerRestoreReplaces()
    {
        tds::Listener server;
        QVERIFY(server.start());
        server.setCollation(tds::Collation::sqlLatin1());
        server.on(QStringLiteral("headeronly"),
                  tds::Reply::result({{QStringLiteral("DatabaseName"), tds::ColumnType::NVarChar, 128}},
                                     {{QStringLiteral("Tabulon")}}));
        // The maintainer's login: admin with the empty password, in the group that holds 恢复数据库.
        server.on(QStringLiteral("VIEW11"),
                  tds::Reply::result({{QStringLiteral("用户名称"), tds::ColumnType::NVarChar, 20},
                                      {QStringLiteral("用户密码"), tds::ColumnType::NVarChar, 50},
                                      {QStringLiteral("主菜单名称"), tds::ColumnType::NVarChar, 30}},
                                     {{QStringLiteral("admin"), PasswordHash::make(QString(), PasswordHash::Form::Md5),
                                       QStringLiteral("系统管理")}}));
        server.on(QStringLiteral("Bd_3建立系统子菜单"),
                  tds::Reply::result({{QStringLiteral("主菜单名称"), tds::ColumnType::NVarChar, 30},
                                      {QStringLiteral("子菜单名称"), tds::ColumnType::NVarChar, 30}},
                                     {{QStringLiteral("系统管理"), QStringLiteral("恢复数据库")}}));
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("Restore"));
        ConnectionSettings s;
        s.backend = Backend::SqlServer;
        // host,port is the form SQL Server clients use to name a port.
        s.server = QStringLiteral("127.0.0.1,%1").arg(server.port());
        s.database = QStringLiteral("Tabulon");
        s.user = QStringLiteral("sa");
        s.password = QStringLiteral("pw");
        QVERIFY(ParaFile::write(dir.filePath(QStringLiteral("Para.wdv")), s, nullptr));

        ScriptedUiServices script;
        TForm1 form(dir.filePath(QStringLiteral("Restore")));
        QVERIFY(form.FormShow());
        QVERIFY(form.isConnected());
        const QLabel* note = form.findChild<QLabel*>(QStringLiteral("Label4"));
        QVERIFY(note && !note->isHidden());
        QVERIFY2(note->text().contains(QStringLiteral("直接覆盖现有数据库")), qPrintable(note->text()));
        // The path is Windows-style and has to reach the restore statement unchanged, as checked
        // below.
        form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("D:\\备份\\a.bak"));
        script.modalHandlers.push_back([](QDialog* d) {
            auto* login = qobject_cast<TRestoreLoginFrm*>(d);
            if (!login)
                return int(QDialog::Rejected);
            login->Edit1->setText(QStringLiteral("admin"));
            login->BitBtn1->click();
            return login->result();
        });
        form.BitBtn2Click();
        // Restored; a database whose collation cannot hold the log's Chinese text gets no log row, and says why.
        const QStringList lines = script.last()->text.split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("数据库还原成功！"));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("没有写入操作日志：")), qPrintable(lines.value(1)));
        QVERIFY(form.isConnected());
        // The database was backed up by the server before it was replaced; the message names that backup.
        const QString safety = QDir(dir.path()).filePath(QStringLiteral("恢复前备份/"));
        QVERIFY2(lines.last().startsWith(QStringLiteral("还原前的数据库备份在“") + safety), qPrintable(lines.last()));
        const QStringList sent = server.statements();
        // The backup statement is found by its prefix, as the file name is not fixed, while the
        // restore statement has to match word for word.
        const auto backupAt = std::find_if(sent.begin(), sent.end(), [&](const QString& st) {
            return st.startsWith(QStringLiteral("backup  database Tabulon  to  disk=N'") + safety);
        });
        const auto restoreAt = std::find(sent.begin(), sent.end(),
            QStringLiteral("use master  restore  database Tabulon from disk=N'D:\\备份\\a.bak'  with  replace"));
        QVERIFY(backupAt != sent.end());
        QVERIFY(restoreAt != sent.end());
        // The backup has to have been sent before the restore that replaces the database.
        QVERIFY(backupAt < restoreAt);
        // No statement sent to the server names the log table at all, not even an attempt.
        for (const QString& statement : server.statements())
            QVERIFY2(!statement.contains(QStringLiteral("Bd_系统日志")), qPrintable(statement));
    }

private:
    // A database file of the engine that is not one of the system's.
    static void makeOtherDatabase(Installation& inst, const QString& path)
    {
        // On SQLite a new file holding a single unrelated table; the inner block ends before
        // removeDatabase, as in adminExec.
        if (inst.settings.backend == Backend::Sqlite) {
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                other.setDatabaseName(path);
                QVERIFY(other.open());
                QVERIFY(QSqlQuery(other).exec(QStringLiteral("create table x (a int)")));
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
            return;
        }
        // An archive of the test server's own database, which holds none of the system's tables.
        QProcess dump;
        // The password goes to pg_dump through PGPASSWORD, since it takes none on its command
        // line.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PGPASSWORD"), env("TABULON_TEST_PG_PASSWORD"));
        dump.setProcessEnvironment(e);
        // A custom-format archive of the public schema of the server's standing database.
        dump.start(QStringLiteral("pg_dump"),
                   {QStringLiteral("--format=custom"), QStringLiteral("--schema=public"), QStringLiteral("--file=") + path,
                    QStringLiteral("--host=") + env("TABULON_TEST_PG_HOST"), QStringLiteral("--port=") + env("TABULON_TEST_PG_PORT"),
                    QStringLiteral("--username=") + env("TABULON_TEST_PG_USER"), env("TABULON_TEST_PG_DB")});
        // Up to sixty seconds for the archive, and it must then exit with 0.
        QVERIFY(dump.waitForFinished(60000));
        QCOMPARE(dump.exitCode(), 0);
    }

    // Edits the schema of an SQLite backup behind the engine's back.
    static void rewriteSchema(const QString& path, const QString& kind)
    {
        {
            // Changing sqlite_master directly changes only the stored CREATE text; the table data
            // and any index pages stay as they were, so the schema and the file's contents no
            // longer agree.
            QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spoil"));
            file.setDatabaseName(path);
            QVERIFY(file.open());
            QSqlQuery q(file);
            // Without writable_schema SQLite refuses updates to sqlite_master.
            QVERIFY(q.exec(QStringLiteral("pragma writable_schema = on")));
            QString change;
            if (kind == QLatin1String("index out of step"))
                change = QStringLiteral("update sqlite_master set sql = 'CREATE INDEX 客户_ix on Bd_销售记录 (品名)'"
                                        " where name = '客户_ix'");
            else if (kind == QLatin1String("broken login view"))
                change = QStringLiteral("update sqlite_master set sql = 'CREATE VIEW VIEW11 AS select * from Bd_没有的表'"
                                        " where name = 'VIEW11'");
            else   // 客户 repeats in the delivered rows
                change = QStringLiteral("update sqlite_master set sql = 'CREATE UNIQUE INDEX 客户_ix on Bd_销售记录 (客户)'"
                                        " where name = '客户_ix'");
            QVERIFY2(q.exec(change), qPrintable(q.lastError().text()));
            // Exactly one schema entry must change; a missing index or view would leave zero and
            // the spoilt backup would be sound.
            QCOMPARE(q.numRowsAffected(), 1);
            file.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("spoil"));
    }

    // Spoils a sound backup: SQLite pages overwritten in the middle, a PostgreSQL archive cut short.
    static void damage(const QString& path, Backend backend)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        if (backend == Backend::Sqlite) {
            // The pages are taken as 4096 bytes, the usual SQLite default; the file must exceed
            // four pages so that the length written below is positive.
            QVERIFY(size > 4 * 4096);
            // The first two pages, the file header among them, are left intact so the damage lies
            // inside the file.
            f.seek(2 * 4096);
            // Overwrites from byte 8192 up to half the file: a 40960-byte file gets 20480 - 8192 =
            // 12288 fill bytes.
            f.write(QByteArray(int(size / 2 - 2 * 4096), '\xAB'));
        } else {
            // Keeps the first two thirds, so a 3000-byte archive is cut to 2000 bytes.
            QVERIFY(f.resize(size * 2 / 3));
        }
    }
};

QTEST_MAIN(TestRestore)
#include "test_restore.moc"
