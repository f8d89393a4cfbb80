// Every statement the SQL Server dialect and the statement builders write,
// parsed with a T-SQL grammar: node-sql-parser's 'TransactSQL', installed by the
// test set-up into the build directory (TABULON_TSQL_GRAMMAR, node on PATH or
// TABULON_NODE).
//
// Where the grammar falls short of T-SQL the test says so and checks by hand:
//  - BACKUP DATABASE, RESTORE DATABASE, RESTORE HEADERONLY and DBCC are not in
//    the grammar (it reads their words as variable assignments), nor is a
//    DELETE without FROM: those texts are compared exactly below;
//  - the grammar takes NOT NULL only with one blank between the words, so runs
//    of blanks outside quotes are made one blank before parsing;
//  - it checks syntax only: that a date literal reads the same under every
//    session language is checked on the literals themselves.
#include "db/SqlServerCollation.h"
#include "db/SqlServerDialect.h"
#include "editor/EditorStatement.h"
#include "editor/FilterStatement.h"
#include "editor/pickers/DistinctValues.h"
#include "fuelmon/console/LoadingRecords.h"
#include "fuelmon/console/LookupStatement.h"
#include "mainwin/QueryStatement.h"
#include "summaries/conditions/TimeRange.h"
#include "summaries/summary/SummaryStatement.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct Statement {
    QString label;
    QString sql;
    QString kind;   // the statement kind the grammar must read: "create", "select", ...
};

FieldDef field(const QString& name, const QString& type, const QString& width = QStringLiteral("10"),
               const QString& decimals = QStringLiteral("2"), bool allowNull = true, const QString& formula = {})
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = width;
    d.decimals = decimals;
    d.allowNull = allowNull;
    d.formula = formula;
    return d;
}

QString joined(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// Runs of blanks outside quoted literals and bracketed names become one blank.
QString oneBlank(const QString& sql)
{
    QString out;
    QChar closing;
    bool blank = false;
    for (QChar c : sql) {
        if (!closing.isNull()) {
            out += c;
            if (c == closing)
                closing = QChar();
            continue;
        }
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += ' ';
        blank = false;
        out += c;
        if (c == '\'')
            closing = '\'';
        else if (c == '[')
            closing = ']';
    }
    return out;
}

QList<Statement> statements()
{
    const SqlServerDialect ms;
    QList<Statement> out;
    auto add = [&](const QString& label, const QString& sql, const char* kind) {
        out << Statement{label, sql, QLatin1String(kind)};
    };

    // Schema.
    for (const QString& name : {QStringLiteral("客户"), QStringLiteral("2建立系统主菜单")}) {
        add(QStringLiteral("drop-if-exists Bsys_") + name, joined(ms.dropTableIfExists(QStringLiteral("Bsys_"), name)), "if");
        add(QStringLiteral("drop-if-exists Bd_") + name, joined(ms.dropTableIfExists(QStringLiteral("Bd_"), name)), "if");
        add(QStringLiteral("definition table ") + name, joined(ms.createDefinitionTable(name)), "create");
        add(QStringLiteral("unique constraint on ") + name,
            joined(ms.addUniqueConstraint(name, QStringLiteral("主菜单名称"))), "alter");
        add(QStringLiteral("unique index on ") + name, joined(ms.createUniqueIndex(name, QStringLiteral("主菜单名称"))),
            "create");
        for (const QString& index : ms.dataTableIndexes(name))
            add(QStringLiteral("index of ") + name, index, "create");
    }
    const QList<FieldDef> defs{
        field(QStringLiteral("名称"), QStringLiteral("VarChar"), QStringLiteral("20")),
        field(QStringLiteral("代码"), QStringLiteral("varchar"), QStringLiteral("8"), QStringLiteral("0"), false),
        field(QStringLiteral("用户密码"), QStringLiteral("VarChar"), QStringLiteral("10")),
        field(QStringLiteral("照片"), QStringLiteral("Image"), QStringLiteral("100")),
        field(QStringLiteral("在用"), QStringLiteral("Boolean")),
        field(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0"), false),
        field(QStringLiteral("单价"), QStringLiteral("Float")),
        field(QStringLiteral("金额"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("2"), false,
              QStringLiteral("单价*数量")),
        field(QStringLiteral("日期"), QStringLiteral("DateTime")),
    };
    // Names as long as the checks let through: the constraint's name stays within 128 characters.
    const QString longTable = QString(100, QChar(0x8868));   // 表…
    const QString longField = QString(60, QChar(0x5B57));    // 字…
    add(QStringLiteral("unique constraint with long names"), joined(ms.addUniqueConstraint(longTable, longField)), "alter");
    add(QStringLiteral("unique index with long names"), joined(ms.createUniqueIndex(longTable, longField)), "create");
    add(QStringLiteral("data table of every type"), joined(ms.createDataTable(QStringLiteral("客户"), defs)), "create");
    add(QStringLiteral("data table without fields"), joined(ms.createDataTable(QStringLiteral("空表"), {})), "create");
    add(QStringLiteral("tables like"), ms.listTablesLike(QStringLiteral("Bd_%")), "select");
    add(QStringLiteral("table exists"), ms.tableExistsQuery(), "select");
    add(QStringLiteral("count of an ordered select"),
        ms.countOf(QStringLiteral("SELECT  编号,名称  FROM  Bd_客户 ORDER  BY  创建日期 DESC")), "select");
    add(QStringLiteral("collation check"), SqlServerCollation::statement(), "select");
    add(QStringLiteral("other sessions on the database"), ms.otherSessionsStatement(), "select");

    // The record editor, its value picker and the lane console's records.
    add(QStringLiteral("newest rows"),
        EditorStatement::newestRows(ms, QStringLiteral("编号,名称"), QStringLiteral("Bd_客户"), QStringLiteral("300")), "select");
    add(QStringLiteral("one row"), EditorStatement::oneRow(ms, QStringLiteral("Bd_客户"), 7), "select");
    add(QStringLiteral("all rows"), EditorStatement::allRows(QStringLiteral("编号,名称"), QStringLiteral("Bd_客户")), "select");
    add(QStringLiteral("values of a field"), DistinctValues::statement(QStringLiteral("Bd_客户"), QStringLiteral("名称")),
        "select");
    add(QStringLiteral("loadings"), fuelmon::LoadingRecords::newestStatement(ms), "select");

    // The query command.
    QueryStatement::Input query;
    query.columnList = QStringLiteral("编号,名称,数量,日期");
    query.table = QStringLiteral("Bd_客户");
    query.fieldNames = {QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("日期")};
    query.fieldTypes = {QStringLiteral("VarChar"), QStringLiteral("Int"), QStringLiteral("DateTime")};
    query.edits = {{QStringLiteral("名称"), FieldType::VarChar, QStringLiteral("甲,O'Neil")},
                   {QStringLiteral("数量"), FieldType::Int, QStringLiteral("5")},
                   {QStringLiteral("日期"), FieldType::DateTime, QStringLiteral("2024-01-05 10:00:00")}};
    query.timeCondition = TimeRange::condition(ms, QStringLiteral("创建日期"), QDate(2024, 1, 1), QTime(0, 0),
                                               QDate(2024, 1, 31), QTime(23, 59, 59));
    add(QStringLiteral("query by example"), joined(QueryStatement::build(query, ms).lines), "select");

    // The filter bar.
    for (const QString& op : FilterStatement::operators())
        add(QStringLiteral("filter ") + op,
            FilterStatement::build(QStringLiteral("编号,名称"), QStringLiteral("Bd_客户"), QStringLiteral("名称"), op,
                                   QStringLiteral("客户"), &ms),
            "select");
    add(QStringLiteral("filter showing all"),
        FilterStatement::build(QStringLiteral("编号,名称"), QStringLiteral("Bd_客户"), QStringLiteral("全部显示"),
                               QString(), QString(), &ms),
        "select");

    // The summary window.
    SummaryStatement::Input summary;
    summary.table = QStringLiteral("Bd_付油记录");
    summary.grouping = QStringLiteral("客户名称,品名");
    summary.timeColumn = QStringLiteral("时间");
    summary.fromDate = QDate(2024, 1, 1);
    summary.fromTime = QTime(0, 0);
    summary.toDate = QDate(2024, 12, 31);
    summary.toTime = QTime(23, 59, 59);
    summary.fieldNames = {QStringLiteral("客户名称"), QStringLiteral("品名"), QStringLiteral("重量")};
    summary.fieldTypes = {QStringLiteral("VarChar"), QStringLiteral("VarChar"), QStringLiteral("Float")};
    add(QStringLiteral("summary"), joined(SummaryStatement::lines(ms, summary)), "select");

    // The undo journal: rows kept as JSON (in pieces where long), put back
    // with their 编号 from one piece or several, a row read under a lock.
    const QStringList journalled{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("修改日期")};
    const SqlDialect::JournalKeep keep = ms.keepJournalRows(QStringLiteral("Bd_客户"), journalled,
                                                            QStringLiteral("where  (名称 in (N'甲'))"), QStringLiteral("Bd_8撤销内容"));
    add(QStringLiteral("journal keeps rows"), joined(keep.first), "insert");
    for (int pieces : {1, 3}) {
        // (The identity switch around it, which the grammar lacks, is compared by hand.)
        add(QStringLiteral("journal puts rows back, %1 piece(s)").arg(pieces),
            joined(ms.putBackJournalRows(QStringLiteral("Bd_客户"), journalled, QStringLiteral("Bd_8撤销内容"), pieces).value(1)),
            "insert");
        add(QStringLiteral("journal sets values back, %1 piece(s)").arg(pieces),
            joined(ms.restoreJournalValues(QStringLiteral("Bd_客户"), {QStringLiteral("名称")}, QStringLiteral("Bd_8撤销内容"),
                                           pieces)
                       .value(0)),
            "update");
    }
    add(QStringLiteral("row under a lock"), ms.lockedRow(QStringLiteral("Bd_客户"), journalled), "select");
    add(QStringLiteral("table closed to other writers"), ms.insertLock(QStringLiteral("Bd_客户")), "select");

    // The lane console's lookups.
    for (auto kind : {fuelmon::LookupKind::Customer, fuelmon::LookupKind::Product, fuelmon::LookupKind::Mode})
        add(QStringLiteral("lookup ") + fuelmon::LookupTableOf(kind).table,
            fuelmon::LookupStatement(kind, QStringLiteral("zs"), ms), "select");
    return out;
}

} // namespace

class TestTsqlGrammar : public QObject {
    Q_OBJECT
    QHash<QString, QJsonObject> m_results;

private slots:
    void initTestCase()
    {
        const QString grammar = qEnvironmentVariable("TABULON_TSQL_GRAMMAR");
        QVERIFY2(!grammar.isEmpty() && QFile::exists(grammar + QStringLiteral("/node_modules/node-sql-parser/package.json")),
                 "the T-SQL grammar is not installed: run the tests through ctest (the fixture installs it with npm)");
        const QString node = qEnvironmentVariable("TABULON_NODE", QStringLiteral("node"));
        QByteArray input;
        for (const Statement& s : statements())
            input += QJsonDocument(QJsonObject{{QStringLiteral("label"), s.label}, {QStringLiteral("sql"), oneBlank(s.sql)}})
                         .toJson(QJsonDocument::Compact)
                     + '\n';
        QProcess p;
        p.start(node, {QFINDTESTDATA("tsql_grammar/parse.js"), grammar});
        QVERIFY2(p.waitForStarted(), "node does not start: scripts/install-deps.sh installs nodejs");
        p.write(input);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            m_results.insert(o.value(QStringLiteral("label")).toString(), o);
        }
    }

    void parses_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("kind");
        for (const Statement& s : statements())
            QTest::newRow(qPrintable(s.label)) << s.sql << s.kind;
    }
    void parses()
    {
        QFETCH(QString, sql);
        QFETCH(QString, kind);
        const QJsonObject r = m_results.value(QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY2(r.value(QStringLiteral("ok")).toBool(),
                 qPrintable(sql + QStringLiteral("\n→ ") + r.value(QStringLiteral("error")).toString()));
        const QJsonArray types = r.value(QStringLiteral("types")).toArray();
        QCOMPARE(types.size(), 1);
        QCOMPARE(types.at(0).toString(), kind);
    }

    // Statements the grammar lacks (BACKUP, RESTORE, DBCC, DELETE without FROM), by hand.
    void byHand_data()
    {
        const SqlServerDialect ms;
        const QString file = QStringLiteral("D:\\备份\\a.bak");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("backup") << ms.backupStatement(QStringLiteral("Tabulon"), file)
                                << QStringLiteral("backup  database Tabulon  to  disk=N'D:\\备份\\a.bak'with  init");
        QTest::newRow("backup header") << ms.backupHeaderStatement(file)
                                       << QStringLiteral("restore  headeronly  from  disk=N'D:\\备份\\a.bak'");
        // From master, replacing the database as it is: without REPLACE a
        // database in full recovery refuses for want of a backup of the log's tail.
        QTest::newRow("restore") << ms.restoreStatement(QStringLiteral("Tabulon"), QStringLiteral("D:\\b'k.bak"))
                                 << QStringLiteral("use master  restore  database Tabulon from disk='D:\\b''k.bak'  with  replace");
        QTest::newRow("shrink") << ms.shrinkStatement(QStringLiteral("Tabulon")) << QStringLiteral("dbcc  shrinkdatabase(Tabulon)");
        QTest::newRow("backup read back") << ms.verifyBackupStatement(file)
                                          << QStringLiteral("restore  verifyonly  from  disk=N'D:\\备份\\a.bak'");
        QTest::newRow("check of the database") << ms.checkDatabaseStatement(QStringLiteral("Tabulon"))
                                               << QStringLiteral("dbcc  checkdb(Tabulon)  with  no_infomsgs");
        const QList<QStringList> putBack = ms.putBackJournalRows(QStringLiteral("Bd_客户"), {QStringLiteral("编号")},
                                                                 QStringLiteral("Bd_8撤销内容"), 1);
        QTest::newRow("journal: identity given") << joined(putBack.value(0)) << QStringLiteral("SET IDENTITY_INSERT Bd_客户 ON");
        QTest::newRow("journal: identity back") << joined(putBack.value(2)) << QStringLiteral("SET IDENTITY_INSERT Bd_客户 OFF");
        QTest::newRow("empty a table") << ms.deleteAllRows(QStringLiteral("Bd_付油记录")) << QStringLiteral("delete  Bd_付油记录");
    }
    void byHand()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Every literal of every statement: text beyond ASCII as N'…' (it keeps its
    // characters whatever the database's code page), dates in the forms every
    // session language reads alike ('yyyy-MM-ddTHH:mm:ss', 'yyyyMMdd').
    void literalsReadAlike()
    {
        static const QRegularExpression literal(QStringLiteral("(N?)'((?:[^']|'')*)'"));
        static const QRegularExpression dateLike(QStringLiteral("^\\d{1,4}[-/.]\\d"));
        static const QRegularExpression unambiguous(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d|\\d{8})$"));
        int dates = 0;
        int chinese = 0;
        for (const Statement& st : statements()) {
            for (const QRegularExpressionMatch& m : literal.globalMatch(st.sql)) {
                const QString text = m.captured(2);
                const bool wide = !m.captured(1).isEmpty();
                bool ascii = true;
                for (QChar c : text)
                    ascii = ascii && c.unicode() < 0x80;
                if (!ascii) {
                    ++chinese;
                    QVERIFY2(wide, qPrintable(st.label + QStringLiteral(": ") + m.captured(0)));
                }
                if (dateLike.match(text).hasMatch()) {
                    ++dates;
                    QVERIFY2(unambiguous.match(text).hasMatch(), qPrintable(st.label + QStringLiteral(": ") + m.captured(0)));
                }
            }
        }
        QVERIFY(dates >= 4);   // the time range, the summary and the query's date field
        QVERIFY(chinese >= 4);
    }

    // The system's tables are spelt one way, "Bd_", in every statement.
    void oneSpelling()
    {
        for (const Statement& st : statements())
            QVERIFY2(!st.sql.contains(QStringLiteral("BD_")), qPrintable(st.label + QStringLiteral(": ") + st.sql));
    }

    // Names the system makes itself: within 128 characters, and one of a kind.
    void objectNamesWithin128()
    {
        const SqlServerDialect ms;
        const QString table = QString(100, QChar(0x8868));
        const QString a = ms.objectName(table + '_' + QString(60, QChar(0x5B57)));
        const QString b = ms.objectName(table + '_' + QString(59, QChar(0x5B57)) + QChar(0x7801));
        QVERIFY(a.size() <= 128 && b.size() <= 128);
        QVERIFY(a != b);
        QCOMPARE(ms.objectName(QStringLiteral("客户_名称")), QStringLiteral("客户_名称"));
        QCOMPARE(ms.objectName(QStringLiteral("2建立系统主菜单_主菜单名称")), QStringLiteral("[2建立系统主菜单_主菜单名称]"));
    }
};

QTEST_GUILESS_MAIN(TestTsqlGrammar)
#include "test_tsql_grammar.moc"
