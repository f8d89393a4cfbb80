// tabulon-cli run as an administrator runs it, on SQLite and PostgreSQL: exit
// status and messages, the rows it writes and reads, the operation log, the
// rights it refuses, backup and restore with and without other programs
// present, the checks, the scheduled backup and its progress on a terminal.
#include "CliRig.h"

#include "admin/backup/ScheduledBackup.h"
#include "db/Query.h"
#include "db/journal/UndoJournal.h"
#include "db/maintenance/DatabaseMaintenance.h"
#include "db/maintenance/PreRestoreBackup.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// QSKIP has to run inside the test function itself to end it, hence a macro. The int cast exists
// because data rows carry the backend as an int.
#define OPEN_CLI_RIG(var, backendValue)                                                          \
    CliRig var(static_cast<Backend>(backendValue));                                               \
    if (!var.isOpen())                                                                           \
        QSKIP(qPrintable(var.skipReason()))

// Builds the failure message passed to QVERIFY2: the exit code and the whole of standard error.
QByteArray Said(const CliRig::Run& r)
{
    return QStringLiteral("exit %1, stderr: %2").arg(r.exitCode).arg(r.err).toUtf8();
}

// 编号 and 客户 of the CSV lines after the title line.
QStringList KeysAndCustomers(const QByteArray& csv)
{
    // SkipEmptyParts drops the empty piece after the final newline, and removeFirst drops the
    // title line.
    QStringList lines = QString::fromUtf8(csv).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    QStringList out;
    for (const QString& line : lines)
        out << line.section(QLatin1Char(','), 0, 1);
    return out;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class CliTest : public QObject
{
    Q_OBJECT

private slots:
    void linksNoWidgets();
    void commandLineMistakes_data();
    void commandLineMistakes();
    void loginAndRights_data();
    void loginAndRights();
    void exportAndQuery_data() { addBackendRows(); }
    void exportAndQuery();
    void import_data() { addBackendRows(); }
    void import();
    void backupAndRestore_data() { addBackendRows(); }
    void backupAndRestore();
    void restoreKeepsAWayBack_data() { addBackendRows(); }
    void restoreKeepsAWayBack();
    void check_data() { addBackendRows(); }
    void check();
    void scheduledBackup_data() { addBackendRows(); }
    void scheduledBackup();
    void progressOnlyOnTerminal();
};

// Calls ldd on the built program, so it needs ldd on the PATH. The check is that the command line
// links Qt Core but neither Widgets nor Gui.
void CliTest::linksNoWidgets()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {CliRig::program()});
    QVERIFY(ldd.waitForFinished());
    const QByteArray libs = ldd.readAllStandardOutput();
    QVERIFY2(libs.contains("libQt6Core"), libs.constData());
    QVERIFY2(!libs.contains("libQt6Widgets") && !libs.contains("libQt6Gui"), libs.constData());
}

void CliTest::commandLineMistakes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    // Every mistake row expects exit code 2 and a fragment of the message on standard error.
    QTest::newRow("no command") << QStringList{} << 2 << "没有给出命令";
    QTest::newRow("unknown command") << QStringList{"drop"} << 2 << "不认识的命令";
    QTest::newRow("password on the command line") << QStringList{"check", "--password=x"} << 2 << "不能写在命令行上";
    QTest::newRow("user on the command line") << QStringList{"--user", "admin", "check"} << 2 << "不能写在命令行上";
    QTest::newRow("missing file") << QStringList{"export", "销售记录"} << 2 << "TABLE FILE";
    QTest::newRow("from without to") << QStringList{"query", "销售记录", "--from", "2024-01-01"} << 2 << "一起";
    QTest::newRow("not a time") << QStringList{"query", "销售记录", "--from", "昨天", "--to", "2024-01-01"} << 2 << "--from";
    QTest::newRow("filter on a backup") << QStringList{"backup", "a.bak", "--where-like", "a=b"} << 2 << "只有 export 和 query";
    // --help is the only row expected to succeed; its empty said is never checked.
    QTest::newRow("help") << QStringList{"--help"} << 0 << QString();
}

void CliTest::commandLineMistakes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // These rows run on SQLite only.
    OPEN_CLI_RIG(rig, int(Backend::Sqlite));
    const CliRig::Run r = rig.run(arguments);
    QCOMPARE(r.exitCode, exitCode);
    // On success, only the usage text on standard output is checked, and the test returns before
    // the error checks.
    if (exitCode == 0) {
        QVERIFY(QString::fromUtf8(r.out).startsWith(QStringLiteral("用法")));
        return;
    }
    // Each error message carries the "tabulon-cli: " prefix, and a refused command prints nothing
    // on standard output.
    QVERIFY2(r.err.startsWith(QStringLiteral("tabulon-cli: ")) && r.err.contains(said), Said(r));
    QVERIFY(r.out.isEmpty());
}

void CliTest::loginAndRights_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("input");   // standard input instead of the environment when not null
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    // Every case is added twice, once per backend, with row names such as "wrong password /
    // sqlite".
    for (const auto& [b, engine] : {std::pair{Backend::Sqlite, "sqlite"}, std::pair{Backend::Postgres, "postgresql"}}) {
        // A pointer keeps the row QTestData itself, which an auto return type would copy instead
        // of referring to.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(QStringLiteral("%1 / %2").arg(QString::fromUtf8(name), QLatin1String(engine)))); };
        *row("wrong password") << int(b) << QStringList{"query", "销售记录"} << "admin" << "x" << QByteArray() << 3 << "用户名或密码不正确";
        *row("name in another case") << int(b) << QStringList{"query", "销售记录"} << "CLERK" << "秘密 1" << QByteArray() << 0 << "";
        *row("from standard input") << int(b) << QStringList{"query", "销售记录"} << "" << "" << QByteArray("clerk\n秘密 1\n") << 0 << "";
        *row("nothing on standard input") << int(b) << QStringList{"query", "销售记录"} << "" << "" << QByteArray("") << 3 << "没有用户名";
        *row("export without the right") << int(b) << QStringList{"export", "销售记录", "a.csv"} << "clerk" << "秘密 1" << QByteArray() << 4 << "“导出”";
        *row("import without the right") << int(b) << QStringList{"import", "销售记录", "a.csv"} << "clerk" << "秘密 1" << QByteArray() << 4 << "“导入”";
        *row("table outside the groups") << int(b) << QStringList{"query", "付油记录"} << "clerk" << "秘密 1" << QByteArray() << 4 << "付油记录";
        *row("backup outside the groups") << int(b) << QStringList{"backup", "a.bak"} << "clerk" << "秘密 1" << QByteArray() << 4 << "备份数据库";
        *row("restore outside the groups") << int(b) << QStringList{"restore", "a.bak"} << "clerk" << "秘密 1" << QByteArray() << 4 << "恢复数据库";
        *row("check outside the groups") << int(b) << QStringList{"check"} << "clerk" << "秘密 1" << QByteArray() << 4 << "压缩数据库";
    }
}

void CliTest::loginAndRights()
{
    QFETCH(int, backend);
    QFETCH(QStringList, arguments);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    OPEN_CLI_RIG(rig, backend);
    // A null input becomes nullptr, so run puts the credentials in the environment.
    const CliRig::Run r = rig.run(arguments, user, password, input.isNull() ? nullptr : &input);
    QVERIFY2(r.exitCode == exitCode, Said(r));
    if (exitCode == 0) {
        // The delivered 销售记录 holds four rows, and a successful query prints them all.
        QCOMPARE(KeysAndCustomers(r.out).size(), 4);
        return;
    }
    QVERIFY2(r.err.contains(said), Said(r));
    QVERIFY(r.out.isEmpty());
    // A refused run must leave none of these operations in the log.
    for (const char* operation : {"导出", "导入", "数据备份", "数据恢复"})
        QCOMPARE(rig.log(QString::fromUtf8(operation)), QStringList());
}

void CliTest::exportAndQuery()
{
    QFETCH(int, backend);
    OPEN_CLI_RIG(rig, backend);
    // Gives rows 1 to 4 known creation times for the date filters. For n = 3 the statement sets
    // '2024-01-03 10:00:00' on 编号 3.
    for (int n = 1; n <= 4; ++n)
        rig.exec(QStringLiteral("update Bd_销售记录 set 创建日期 = '2024-01-0%1 10:00:00' where 编号 = %1").arg(n));

    CliRig::Run r = rig.run({"query", "销售记录"});
    QVERIFY2(r.exitCode == 0, Said(r));
    QVERIFY(r.err.isEmpty());
    // Rows come in descending 编号 order, 4 first.
    QVERIFY(r.out.startsWith("编号,客户,品名,数量,单价,日期,已结算,备注\n"));
    QCOMPARE(KeysAndCustomers(r.out), (QStringList{"4,北京燃气公司", "3,上海化工厂", "2,保定运输公司", "1,北京燃气公司"}));
    QVERIFY2(r.out.contains(",12,7.85,"), r.out.constData());

    // Without % signs the value still matches part of the text. The second call shows the
    // --option=value form with explicit wildcards.
    r = rig.run({"query", "销售记录", "--where-like", "客户=北京"});
    QCOMPARE(KeysAndCustomers(r.out), (QStringList{"4,北京燃气公司", "1,北京燃气公司"}));
    r = rig.run({"query", "销售记录", "--where-like=客户=%运输%"});
    QCOMPARE(KeysAndCustomers(r.out), QStringList{"2,保定运输公司"});
    // Row 3, created 2024-01-03 10:00, is included, so a bare --to date covers that whole day. Row
    // 4, on 01-04, is left out.
    r = rig.run({"query", "销售记录", "--from", "2024-01-02", "--to", "2024-01-03"});
    QCOMPARE(KeysAndCustomers(r.out), (QStringList{"3,上海化工厂", "2,保定运输公司"}));
    // Starting one second after row 2's time excludes row 2; the 客户 filter then removes row 3,
    // leaving only row 4.
    r = rig.run({"query", "销售记录", "--from", "2024-01-02 10:00:01", "--to", "2024-01-04", "--where-like", "客户=北京"});
    QCOMPARE(KeysAndCustomers(r.out), QStringList{"4,北京燃气公司"});
    // Queries are never written to the operation log.
    QCOMPARE(rig.log(QStringLiteral("查询")), QStringList());

    r = rig.run({"export", "销售记录", rig.file("北京.csv"), "--where-like", "客户=北京"});
    QVERIFY2(r.exitCode == 0, Said(r));
    QVERIFY(r.err.isEmpty() && r.out.isEmpty());
    QFile csv(rig.file("北京.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QByteArray written = csv.readAll();
    // The CSV file starts with a UTF-8 byte order mark and uses CRLF line endings. Both are
    // stripped so KeysAndCustomers can read it.
    QVERIFY(written.startsWith("\xEF\xBB\xBF"));
    written = written.mid(3).replace("\r\n", "\n");
    QCOMPARE(KeysAndCustomers(written), (QStringList{"4,北京燃气公司", "1,北京燃气公司"}));
    r = rig.run({"export", "销售记录", rig.file("全部.xls")});
    QVERIFY2(r.exitCode == 0, Said(r));
    QVERIFY(QFileInfo(rig.file("全部.xls")).size() > 0);
    // Both exports, CSV and xls, are logged with the same record, 销售记录表格.
    QCOMPARE(rig.log(QStringLiteral("导出")), (QStringList{"admin/销售记录表格", "admin/销售记录表格"}));

    // Mistakes the database is not asked about; nothing is written or logged.
    r = rig.run({"export", "销售记录", rig.file("a.pdf")});
    // An unsupported extension is refused with exit code 2, and no file is created.
    QVERIFY2(r.exitCode == 2 && r.err.contains(QStringLiteral("格式")), Said(r));
    r = rig.run({"query", "销售记录", "--where-like", "价格=1"});
    QVERIFY2(r.exitCode == 2 && r.err.contains(QStringLiteral("没有字段 价格")), Said(r));
    QVERIFY(!QFileInfo::exists(rig.file("a.pdf")));
    // Still two entries: the refused runs were not logged.
    QCOMPARE(rig.log(QStringLiteral("导出")).size(), 2);
}

void CliTest::import()
{
    QFETCH(int, backend);
    OPEN_CLI_RIG(rig, backend);
    WriteFile(rig.file("good.csv"), "客户,品名,数量,单价,日期,已结算,备注\r\n甲公司,0号柴油,5,7.5,2024-02-03,True,\r\n"
                                     "乙公司,92号汽油,6,8,2024-02-04,False,月底\r\n");
    // Letters where 数量 wants a whole number: nothing of the file goes in.
    WriteFile(rig.file("bad.csv"), "客户,品名,数量,单价,日期,已结算,备注\r\n丙公司,0号柴油,5,7.5,2024-02-03,True,\r\n"
                                    "丁公司,0号柴油,很多,7.5,2024-02-03,True,\r\n");

    // A single bad row rejects the whole file. The table keeps its four rows and nothing is
    // logged.
    CliRig::Run r = rig.run({"import", "销售记录", rig.file("bad.csv")});
    QVERIFY2(r.exitCode == 1 && r.err.contains(QStringLiteral("没有导入成功")), Said(r));
    QCOMPARE(rig.count(QStringLiteral("Bd_销售记录")), 4);
    QCOMPARE(rig.log(QStringLiteral("导入")), QStringList());

    r = rig.run({"import", "销售记录", rig.file("good.csv")});
    QVERIFY2(r.exitCode == 0, Said(r));
    QCOMPARE(QString::fromUtf8(r.out).trimmed(), QStringLiteral("已导入 2 行"));
    // Imported rows come after the four delivered ones, in file order.
    QCOMPARE(rig.customers().mid(4), (QStringList{"甲公司", "乙公司"}));
    QCOMPARE(rig.log(QStringLiteral("导入")), QStringList{"admin/销售记录表格"});

    // A missing file gives exit code 1 and leaves the six rows untouched.
    r = rig.run({"import", "销售记录", rig.file("missing.csv")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(rig.count(QStringLiteral("Bd_销售记录")), 6);
}

void CliTest::backupAndRestore()
{
    QFETCH(int, backend);
    OPEN_CLI_RIG(rig, backend);
    const QString file = rig.file("全部.bak");
    CliRig::Run r = rig.run({"backup", file});
    QVERIFY2(r.exitCode == 0, Said(r));
    QVERIFY(r.err.isEmpty());
    QVERIFY(QFileInfo(file).size() > 0);
    // The backup log entry has an empty record part.
    QCOMPARE(rig.log(QStringLiteral("数据备份")), QStringList{"admin/"});

    // Another program of the system works on the database: no restore without --force.
    const auto maintenance = DatabaseMaintenance::forBackend(Backend(backend));
    // The rig's connection announces itself as another program using the database. restore then
    // refuses with exit code 5 and leaves the emptied table as it was.
    maintenance->announcePresence(rig.db().connectionName());
    rig.exec(QStringLiteral("delete from Bd_销售记录"));
    r = rig.run({"restore", file});
    QVERIFY2(r.exitCode == 5 && r.err.contains(QStringLiteral("其他程序正在使用数据库")), Said(r));
    QCOMPARE(rig.customers(), QStringList());
    // --force overrides the presence check.
    r = rig.run({"restore", file, "--force"});
    QVERIFY2(r.exitCode == 0, Said(r));
    QCOMPARE(rig.customers().size(), 4);
    QCOMPARE(rig.log(QStringLiteral("数据恢复")), QStringList{"admin/"});

    // Alone, the restore goes ahead.
    maintenance->withdrawPresence(rig.db().connectionName());
    rig.exec(QStringLiteral("delete from Bd_销售记录"));
    r = rig.run({"restore", file});
    QVERIFY2(r.exitCode == 0, Said(r));
    QCOMPARE(rig.customers().size(), 4);

    // A file that is no backup changes nothing.
    WriteFile(rig.file("notes.bak"), "no backup\n");
    // Deleting row 1 first means a count of 3 afterwards proves the bad file restored nothing.
    rig.exec(QStringLiteral("delete from Bd_销售记录 where 编号 = 1"));
    r = rig.run({"restore", rig.file("notes.bak")});
    QVERIFY2(r.exitCode == 1 && r.err.contains(QStringLiteral("备份")), Said(r));
    QCOMPARE(rig.customers().size(), 3);
}

// The restore backs up the database it replaces and names that backup in the
// restored database's journal; restoring it takes the restore back. Without
// that backup it restores only with --force.
void CliTest::restoreKeepsAWayBack()
{
    QFETCH(int, backend);
    OPEN_CLI_RIG(rig, backend);
    const QString file = rig.file("a.bak");
    QVERIFY2(rig.run({"backup", file}).exitCode == 0, "backup");
    rig.exec(QStringLiteral("delete from Bd_销售记录 where 编号 = 1"));
    // Keeps the three-row state that the restore replaces; restoring the safety backup must bring
    // it back.
    const QStringList changed = rig.customers();

    CliRig::Run r = rig.run({"restore", file});
    QVERIFY2(r.exitCode == 0, Said(r));
    QCOMPARE(rig.customers().size(), 4);
    const QString folder = PreRestoreBackup::folder(rig.appDir());
    const QString said = QString::fromUtf8(r.out).trimmed();
    // The program names the safety backup it made, inside PreRestoreBackup::folder of the
    // program's directory.
    QVERIFY2(said.startsWith(QStringLiteral("恢复前的数据库备份在 ") + folder + '/'), qPrintable(said));
    // section(' ', 1) keeps everything after the first space, so a path containing spaces stays
    // whole.
    const QString safety = said.section(' ', 1);
    QVERIFY(QFileInfo(safety).isFile());
    Query step(rig.db().connectionName());
    // The restored database's journal gets exactly one 数据恢复 step: operator admin, 0 rows, and the
    // safety backup's path as its 说明.
    step.setSql(QStringLiteral("select 操作员, 行数, 说明 from ") + UndoJournal::stepsTable() + QStringLiteral(" where 操作 = '数据恢复'"));
    step.open();
    QCOMPARE(step.recordCount(), 1);
    QCOMPARE(step.text(0) + '/' + step.text(1) + '/' + step.text(2), QStringLiteral("admin/0/") + safety);
    step.close();

    r = rig.run({"restore", safety});
    QVERIFY2(r.exitCode == 0, Said(r));
    QCOMPARE(rig.customers(), changed);

    // A file where the folder goes: no backup, so no restore without --force.
    QVERIFY(QDir(folder).removeRecursively());
    WriteFile(folder, "not a folder");
    r = rig.run({"restore", file});
    QVERIFY2(r.exitCode == 1 && r.err.contains(QStringLiteral("恢复前没有能备份现在的数据库，没有恢复")), Said(r));
    QCOMPARE(rig.customers(), changed);
    r = rig.run({"restore", file, "--force"});
    QVERIFY2(r.exitCode == 0 && r.err.contains(QStringLiteral("--force：不备份就恢复")), Said(r));
    QCOMPARE(rig.customers().size(), 4);
}

void CliTest::check()
{
    QFETCH(int, backend);
    OPEN_CLI_RIG(rig, backend);
    // A freshly delivered database passes the check.
    CliRig::Run r = rig.run({"check"});
    QVERIFY2(r.exitCode == 0, Said(r));
    QVERIFY(QString::fromUtf8(r.out).contains(QStringLiteral("没有发现问题")));

    // A data table gone, a definition its data table lacks, a system table gone.
    Query::exec(rig.db().connectionName(), rig.db().dialect().dropTableIfExists(QStringLiteral("Bd_"), QStringLiteral("客户名称")));
    rig.exec(QStringLiteral("insert into Bsys_品名设置 (编号,字段名称,字段类型,字段宽度,小数位,允许为空,计算公式,是否可见,是否汉字输入) "
                            "values (9,'产地','VarChar','20','0',1,'',1,1)"));
    Query::exec(rig.db().connectionName(), rig.db().dialect().dropTableIfExists(QStringLiteral("Bsys_"), QStringLiteral("系统日志")));
    r = rig.run({"check"});
    QVERIFY2(r.exitCode == 1, Said(r));
    QVERIFY2(r.err.contains(QStringLiteral("没有数据表 Bd_客户名称")), Said(r));
    QVERIFY2(r.err.contains(QStringLiteral("Bd_品名设置 与字段定义不符")), Said(r));
    QVERIFY2(r.err.contains(QStringLiteral("缺少系统表格 Bsys_系统日志")), Said(r));
    // Each problem is reported on its own prefixed line, so there are exactly three.
    QCOMPARE(r.err.count(QStringLiteral("tabulon-cli: ")), 3);
    QVERIFY(r.out.isEmpty());
}

void CliTest::scheduledBackup()
{
    QFETCH(int, backend);
    OPEN_CLI_RIG(rig, backend);
    const QString folder = rig.file("备份");
    QVERIFY(QDir().mkpath(folder));
    const QDateTime now = QDateTime::currentDateTime();
    // The ancient file and the recent one follow the scheduled naming; the foreign file does not.
    const QString ancient = folder + QStringLiteral("/tabulon-20000101-000000.bak");
    const QString recent = folder + '/' + ScheduledBackup::fileNameFor(now.addDays(-1));
    const QString foreign = folder + QStringLiteral("/notes.bak");
    for (const QString& f : {ancient, recent, foreign})
        WriteFile(f, "old\n");
    {
        IniFile ini(rig.appDir() + QStringLiteral("/Option.ini"));
        ScheduledBackup::write(ini, {true, QTime(2, 0), folder, 2});
        // The settings are written to disk before the child starts, and the scope closes the
        // IniFile.
        QVERIFY(ini.flush());
    }

    // A scheduled backup prints the path of the file it made on standard output.
    CliRig::Run r = rig.run({"backup", "--scheduled"});
    QVERIFY2(r.exitCode == 0, Said(r));
    const QString made = QString::fromUtf8(r.out).trimmed();
    QVERIFY2(made.startsWith(folder + QStringLiteral("/tabulon-")) && QFileInfo(made).size() > 0, qPrintable(made));
    // The checked backup replaced the expired one; the recent one and other files stay.
    QVERIFY(!QFileInfo::exists(ancient));
    QVERIFY(QFileInfo::exists(recent));
    QVERIFY(QFileInfo::exists(foreign));
    QCOMPARE(rig.log(QStringLiteral("数据备份")), QStringList{"admin/"});
    ScheduledBackup::LastRun last = ScheduledBackup::lastRun(rig.appDir());
    // The last run is recorded as known and successful, and not yet shown.
    QVERIFY(last.known && last.ok && !last.shown);

    // A folder that cannot be made: the run fails, is recorded, and removes nothing.
    WriteFile(rig.file("a-file"), "x");
    {
        IniFile ini(rig.appDir() + QStringLiteral("/Option.ini"));
        // A folder below a regular file cannot be created.
        ScheduledBackup::write(ini, {true, QTime(2, 0), rig.file("a-file") + QStringLiteral("/below"), 2});
        QVERIFY(ini.flush());
    }
    r = rig.run({"backup", "--scheduled"});
    QVERIFY2(r.exitCode == 1 && r.err.contains(QStringLiteral("定时备份没有成功")), Said(r));
    last = ScheduledBackup::lastRun(rig.appDir());
    QVERIFY(last.known && !last.ok && !last.error.isEmpty());
    QVERIFY(QFileInfo::exists(recent));
    // The failed run adds no log entry, so only the first backup remains.
    QCOMPARE(rig.log(QStringLiteral("数据备份")).size(), 1);
}

void CliTest::progressOnlyOnTerminal()
{
    OPEN_CLI_RIG(rig, int(Backend::Sqlite));
    // Through a pipe: no progress, only the result.
    CliRig::Run r = rig.run({"backup", rig.file("a.bak")});
    QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), Said(r));

    // On a terminal (a pseudo-terminal made by script(1)) the steps are shown.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TABULON_USER"), QStringLiteral("admin"));
    env.insert(QStringLiteral("TABULON_PASSWORD"), QString());
    p.setProcessEnvironment(env);
    // The paths are quoted because script hands the command to a shell, and temporary paths may
    // contain spaces.
    const QString command = QStringLiteral("'%1/tabulon-cli' backup '%2'").arg(rig.appDir(), rig.file("b.bak"));
    // -q suppresses script's own messages, -e returns the child's exit code, -c runs the command,
    // and the typescript goes to /dev/null.
    p.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    QVERIFY(p.waitForFinished(60000));
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(shown.contains(QStringLiteral("正在备份数据库")) && shown.contains(QStringLiteral("正在检查备份文件")),
             qPrintable(shown));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
