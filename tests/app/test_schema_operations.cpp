// CreateDefinitionTable and RebuildDataTable as the table designer runs them, on real engines.
#include "app/TDM.h"
#include "db/Query.h"
#include "support/TestDatabase.h"
#include "tabledesign/DeliveredDatabase.h"
#include "tabledesign/SchemaOperations.h"

#include <QtTest>

namespace {
// Builds a field definition from its four text values and an optional formula. Every other member,
// such as allowNull, keeps its default.
FieldDef def(const QString& name, const QString& type, const QString& width, const QString& decimals,
             const QString& formula = {})
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = width;
    d.decimals = decimals;
    d.formula = formula;
    return d;
}

// Reads the 原始记录 texts of one log type in 编号 order, from the default connection.
QStringList logTexts(const QString& type)
{
    Query q;
    q.setSql(QStringLiteral("select 原始记录 from Bd_系统日志 where 操作类型=:A order by 编号"));
    q.setParam(QStringLiteral("A"), type);
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.text(0);
    return out;
}

// 名称 VarChar(20), 数量 Int, 单价 Float, 日期 DateTime, 备注 VarChar(20), 标志 VarChar(10).
QList<FieldDef> salesDefs()
{
    // The indexes 0 to 5 of this list are the ones defsWith and without replace or remove in the
    // rebuild cases.
    return {def(QStringLiteral("名称"), QStringLiteral("VarChar"), QStringLiteral("20"), QStringLiteral("0")),
            def(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0")),
            def(QStringLiteral("单价"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("53")),
            def(QStringLiteral("日期"), QStringLiteral("DateTime"), QStringLiteral("8"), QStringLiteral("0")),
            def(QStringLiteral("备注"), QStringLiteral("VarChar"), QStringLiteral("20"), QStringLiteral("0")),
            def(QStringLiteral("标志"), QStringLiteral("VarChar"), QStringLiteral("10"), QStringLiteral("0"))};
}

// A column's values in 编号 order, as texts ("" for NULL; dates as yyyy-MM-dd HH:mm:ss).
QStringList texts(const QString& connection, const QString& column)
{
    Query q(connection);
    // The column name is pasted into the SQL, so callers pass only names of existing columns.
    q.setSql(QStringLiteral("select ") + column + QStringLiteral(" from Bd_销售 order by 编号"));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        const QVariant v = q.value(0);
        if (v.isNull())
            out << QString();
        else if (v.typeId() == QMetaType::QDateTime)
            out << v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else
            out << v.toString();
    }
    return out;
}

// Counts the log rows of one type, used to check that a step logged exactly once, or not at all
// when refused.
int logRows(const QString& type)
{
    Query q;
    q.setSql(QStringLiteral("select count(*) from Bd_系统日志 where 操作类型=:A"));
    q.setParam(QStringLiteral("A"), type);
    q.open();
    return q.value(0).toInt();
}
} // namespace

// Lets QFETCH carry a FieldDef and a list of them as test data.
Q_DECLARE_METATYPE(FieldDef)
Q_DECLARE_METATYPE(QList<FieldDef>)

class TestSchemaOperations : public QObject {
    Q_OBJECT
private slots:
    void createRebuildAndLog_data() { addBackendRows(); }
    void createRebuildAndLog()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        TDM dm(db.directory());
        dm.useBackend(db.backend());
        // Creates the delivered database, so the system log table exists for logRows.
        DeliveredDatabase::create(dm.connectionName(), dm.dialect());

        // The padded name is trimmed: the data table is Bd_客户资料 and the log text is 客户资料表格.
        dm.CreateDefinitionTable(QStringLiteral("  客户资料 "), QStringLiteral("admin"));
        QCOMPARE(logRows(QStringLiteral("建立一个表格")), 1);
        // Lower-case varchar still makes a column. The misspelled type Strng gives none, so 拼错 is
        // missing from the column list at 488.
        SchemaOperations::writeDefinitions(
            dm.connectionName(), QStringLiteral("客户资料"),
            {def(QStringLiteral("名称"), QStringLiteral("varchar"), QStringLiteral("20"), QStringLiteral("0")),
             def(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0")),
             def(QStringLiteral("单价"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("2")),
             def(QStringLiteral("金额"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("2"),
                 QStringLiteral("数量*单价")),
             def(QStringLiteral("用户密码"), QStringLiteral("VarChar"), QStringLiteral("10"), QStringLiteral("0")),
             def(QStringLiteral("拼错"), QStringLiteral("Strng"), QStringLiteral("10"), QStringLiteral("0"))});
        dm.RebuildDataTable(QStringLiteral("客户资料"), QStringLiteral("admin"));
        QCOMPARE(logRows(QStringLiteral("重建表格")), 1);
        QCOMPARE(logTexts(QStringLiteral("建立一个表格")), QStringList{QStringLiteral("客户资料表格")});
        QCOMPARE(logTexts(QStringLiteral("重建表格")), QStringList{QStringLiteral("客户资料表格")});
        Query q;
        q.setSql(QStringLiteral("select * from Bd_客户资料"));
        q.open();
        // 编号 comes first and the two date stamps come last, around the defined fields in their
        // order.
        QCOMPARE(q.columnNames(), (QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("数量"),
                                                QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("用户密码"),
                                                QStringLiteral("创建日期"), QStringLiteral("修改日期")}));
        Query::exec(dm.connectionName(), {QStringLiteral("insert into Bd_客户资料 (名称, 数量, 单价) values ('a', 2, 1.5)")});

        // Recreating the definitions leaves the data table and its rows alone.
        dm.CreateDefinitionTable(QStringLiteral("客户资料"), QStringLiteral("admin"));
        QCOMPARE(db.count(QStringLiteral("Bsys_客户资料")), 0);
        QCOMPARE(db.count(QStringLiteral("Bd_客户资料")), 1);

        // A rebuild with no definitions would lose the row's values: refused
        // until the loss is agreed to; then only the key and the two stamps
        // remain, and the row keeps its 编号.
        QVERIFY_THROWS_EXCEPTION(DbError, dm.RebuildDataTable(QStringLiteral("客户资料"), QStringLiteral("admin")));
        q.open();
        QCOMPARE(q.columnNames().size(), 8);
        // With true, the rebuild drops every defined column. The row survives with 编号 1 (508).
        dm.RebuildDataTable(QStringLiteral("客户资料"), QStringLiteral("admin"), true);
        q.open();
        QCOMPARE(q.columnNames(), (QStringList{QStringLiteral("编号"), QStringLiteral("创建日期"), QStringLiteral("修改日期")}));
        QCOMPARE(db.count(QStringLiteral("Bd_客户资料")), 1);
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // The rebuild keeps every row with its 编号 and stamps; each kept column is
    // converted by the engine. Where values would be lost, nothing changes
    // until the loss is agreed to.
    void rebuildKeepsTheRows_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QList<FieldDef>>("defs");
        // For example "备注:1" means one value of 备注 would be lost. ":removed" marks a column that
        // disappears.
        QTest::addColumn<QString>("losses");    // column:values[:removed], joined by ","
        QTest::addColumn<QString>("refusal");   // a part of the refusal; empty: none
        QTest::addColumn<QString>("column");    // read afterwards, by 编号
        QTest::addColumn<QStringList>("values");   // "" for NULL
        // Replaces the field at index at, or appends it when at is past the end. Index 6 therefore
        // adds a seventh field.
        const auto defsWith = [](int at, const FieldDef& d) {
            QList<FieldDef> defs = salesDefs();
            if (at < defs.size())
                defs[at] = d;
            else
                defs << d;
            return defs;
        };
        const auto without = [](int at) {
            QList<FieldDef> defs = salesDefs();
            defs.removeAt(at);
            return defs;
        };
        // A new NOT NULL column has no value for existing rows, so the rebuild is refused (562).
        // The existing 数量, made NOT NULL, has values in both rows and passes.
        FieldDef required = def(QStringLiteral("必填"), QStringLiteral("VarChar"), QStringLiteral("10"), QStringLiteral("0"));
        required.allowNull = false;
        FieldDef requiredInt = def(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0"));
        requiredInt.allowNull = false;
        for (int b : {int(Backend::Sqlite), int(Backend::Postgres)}) {
            const QByteArray n = b == int(Backend::Sqlite) ? "sqlite " : "postgresql ";
            // Traces with rows 甲 and 乙. 备注 holds '12' and 'x': to Int, 'x' is lost; at width 1,
            // '12' is lost; to DateTime, both are lost. 单价 holds 1.5 and 2.25, which both become 2
            // as Int, with no loss counted. 标志 holds 'True' and 'maybe': 'True' becomes 1 and
            // 'maybe' is lost.
            QTest::newRow(n + "nothing changed") << b << salesDefs() << "" << "" << "名称" << QStringList{"甲", "乙"};
            QTest::newRow(n + "text to int") << b << defsWith(4, def("备注", "Int", "4", "0")) << "备注:1" << ""
                                             << "备注" << QStringList{"12", ""};
            QTest::newRow(n + "text narrower") << b << defsWith(4, def("备注", "VarChar", "1", "0")) << "备注:1" << ""
                                               << "备注" << QStringList{"", "x"};
            QTest::newRow(n + "text to date") << b << defsWith(4, def("备注", "DateTime", "8", "0")) << "备注:2" << ""
                                              << "备注" << QStringList{"", ""};
            QTest::newRow(n + "column removed") << b << without(2) << "单价:2:removed" << "" << "名称"
                                                << QStringList{"甲", "乙"};
            QTest::newRow(n + "column renamed") << b << defsWith(0, def("客户", "VarChar", "20", "0"))
                                                << "名称:2:removed" << "" << "客户" << QStringList{"", ""};
            QTest::newRow(n + "int to text") << b << defsWith(1, def("数量", "VarChar", "10", "0")) << "" << ""
                                             << "数量" << QStringList{"2", "3"};
            QTest::newRow(n + "float to int") << b << defsWith(2, def("单价", "Int", "4", "0")) << "" << ""
                                              << "单价" << QStringList{"2", "2"};
            QTest::newRow(n + "date to text") << b << defsWith(3, def("日期", "VarChar", "30", "0")) << "" << ""
                                              << "日期" << QStringList{"2024-01-05 10:00:00", ""};
            QTest::newRow(n + "text to boolean") << b << defsWith(5, def("标志", "Boolean", "1", "0")) << "标志:1" << ""
                                                 << "标志" << QStringList{"1", ""};
            QTest::newRow(n + "new column") << b << defsWith(6, def("新", "VarChar", "10", "0")) << "" << "" << "新"
                                            << QStringList{"", ""};
            QTest::newRow(n + "new required text") << b << defsWith(6, required) << "" << "必填" << "名称"
                                                   << QStringList{"甲", "乙"};
            QTest::newRow(n + "required with a default") << b << defsWith(1, requiredInt) << "" << "" << "数量"
                                                         << QStringList{"2", "3"};
        }
    }
    void rebuildKeepsTheRows()
    {
        QFETCH(int, backend);
        QFETCH(QList<FieldDef>, defs);
        QFETCH(QString, losses);
        QFETCH(QString, refusal);
        QFETCH(QString, column);
        QFETCH(QStringList, values);
        OPEN_TEST_DATABASE(db, backend);
        const QString c = db.connectionName();
        const SqlDialect& dialect = db.dialect();
        // 名称, 数量, 单价, 日期, 备注, 标志(text); rows 1 and 2.
        SchemaOperations::createDefinitionTable(c, dialect, QStringLiteral("销售"));
        SchemaOperations::rebuildDataTable(c, dialect, QStringLiteral("销售"), salesDefs());
        // The first row gets an explicit 创建日期, to show that stamps are kept rather than reset. The
        // second row has no 日期, so that value is NULL.
        Query::exec(c, {QStringLiteral("insert into Bd_销售 (名称, 数量, 单价, 日期, 备注, 标志, 创建日期) values "
                                       "('甲', 2, 1.5, '2024-01-05 10:00:00', '12', 'True', '2023-05-06 07:08:09')")});
        Query::exec(c, {QStringLiteral("insert into Bd_销售 (名称, 数量, 单价, 备注, 标志) values ('乙', 3, 2.25, 'x', 'maybe')")});
        const QStringList stampsBefore = texts(c, QStringLiteral("创建日期"));

        // planRebuild only reads. It reports the row count, the lost values per column, and any
        // refusal.
        const SchemaOperations::RebuildPlan plan = SchemaOperations::planRebuild(c, dialect, QStringLiteral("销售"), defs);
        QCOMPARE(plan.rowCount, 2);
        QStringList found;
        for (const auto& l : plan.losses)
            found << l.column + ':' + QString::number(l.values) + (l.removed ? QStringLiteral(":removed") : QString());
        QCOMPARE(found.join(','), losses);
        // A refused plan fails even when the loss is agreed to.
        if (!refusal.isEmpty()) {
            QVERIFY2(plan.refusal.contains(refusal), qPrintable(plan.refusal));
            QVERIFY_THROWS_EXCEPTION(DbError, SchemaOperations::rebuildDataTable(c, dialect, QStringLiteral("销售"), defs, true));
        } else if (plan.losesValues()) {
            const QString question = plan.question(QStringLiteral("销售")).join('\n');
            // The question names the table, the row count ("2条数据") and every losing column.
            QVERIFY2(question.contains(QStringLiteral("销售")) && question.contains(QStringLiteral("2条数据")), qPrintable(question));
            for (const auto& l : plan.losses)
                QVERIFY2(question.contains(l.column), qPrintable(question));
            // Without the user's word nothing changes.
            QVERIFY_THROWS_EXCEPTION(DbError, SchemaOperations::rebuildDataTable(c, dialect, QStringLiteral("销售"), defs));
            // 备注 is checked because most of the lossy cases change it. It still holds the original
            // values.
            QCOMPARE(texts(c, QStringLiteral("备注")), (QStringList{"12", "x"}));
            SchemaOperations::rebuildDataTable(c, dialect, QStringLiteral("销售"), defs, true);
        } else {
            SchemaOperations::rebuildDataTable(c, dialect, QStringLiteral("销售"), defs);
        }
        // Every row keeps its 编号 and its 创建日期 through the rebuild.
        QCOMPARE(texts(c, QStringLiteral("编号")), (QStringList{"1", "2"}));
        QCOMPARE(texts(c, QStringLiteral("创建日期")), stampsBefore);
        QCOMPARE(texts(c, column), values);
        // The numbering goes on after the kept rows.
        Query::exec(c, {QStringLiteral("insert into Bd_销售 (数量) values ('1')")});
        QCOMPARE(texts(c, QStringLiteral("编号")).value(2), QStringLiteral("3"));
    }

    void refusedRebuildKeepsTheOldTable_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<FieldDef>("field");
        for (int b : {int(Backend::Sqlite), int(Backend::Postgres)}) {
            const QByteArray n = b == int(Backend::Sqlite) ? "sqlite " : "postgresql ";
            // Each field breaks the rebuild differently. Only the engine can reject the formula
            // naming an unknown column. The formula with a second statement must not run that
            // statement (650).
            QTest::newRow(n + "float precision 0")
                << b << def(QStringLiteral("价"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("0"));
            QTest::newRow(n + "width not a number")
                << b << def(QStringLiteral("名"), QStringLiteral("VarChar"), QStringLiteral("abc"), QStringLiteral("0"));
            QTest::newRow(n + "field name with a blank")
                << b << def(QStringLiteral("名 称"), QStringLiteral("VarChar"), QStringLiteral("10"), QStringLiteral("0"));
            QTest::newRow(n + "formula the engine refuses")
                << b << def(QStringLiteral("算"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0"),
                            QStringLiteral("没有这列+1"));
            QTest::newRow(n + "formula with a second statement")
                << b << def(QStringLiteral("算"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0"),
                            QStringLiteral("1); drop table Bd_用户注册"));
        }
    }
    void refusedRebuildKeepsTheOldTable()
    {
        QFETCH(int, backend);
        QFETCH(FieldDef, field);
        OPEN_TEST_DATABASE(db, backend);
        TDM dm(db.directory());
        dm.useBackend(db.backend());
        DeliveredDatabase::create(dm.connectionName(), dm.dialect());
        const int salesRows = db.count(QStringLiteral("Bd_销售记录"));
        QVERIFY(salesRows > 0);
        // Emptying Bsys_销售记录 first makes this field the only definition.
        Query::exec(dm.connectionName(), {QStringLiteral("delete from Bsys_销售记录")});
        SchemaOperations::writeDefinitions(dm.connectionName(), QStringLiteral("销售记录"), {field});
        // After the refused rebuild, the data rows, the single user row and the absence of a 重建表格
        // log all show the old table untouched.
        QVERIFY_THROWS_EXCEPTION(DbError, dm.RebuildDataTable(QStringLiteral("销售记录"), QStringLiteral("admin")));
        QCOMPARE(db.count(QStringLiteral("Bd_销售记录")), salesRows);
        QCOMPARE(db.count(QStringLiteral("Bd_用户注册")), 1);
        QCOMPARE(logRows(QStringLiteral("重建表格")), 0);
    }

    // The check before anything is dropped: the problem names the field, or there is none.
    void checkedDefinitions_data()
    {
        QTest::addColumn<FieldDef>("field");
        QTest::addColumn<QString>("problem");   // a part of the text; empty: accepted
        QTest::newRow("formula") << def(QStringLiteral("金额"), QStringLiteral("Float"), QStringLiteral("4"),
                                        QStringLiteral("2"), QStringLiteral("数量*单价"))
                                 << QString();
        // A misspelled type makes no column, so its blank name and non-numeric widths are never
        // checked.
        QTest::newRow("misspelled type gives no column")
            << def(QStringLiteral("名 称"), QStringLiteral("Strng"), QStringLiteral("x"), QStringLiteral("x")) << QString();
        QTest::newRow("formula with a second statement")
            << def(QStringLiteral("金额"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0"),
                   QStringLiteral("1;delete from Bd_用户注册"))
            << QStringLiteral("计算公式");
        QTest::newRow("formula with a comment")
            << def(QStringLiteral("金额"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0"),
                   QStringLiteral("1 -- rest"))
            << QStringLiteral("计算公式");
        QTest::newRow("width 0") << def(QStringLiteral("名称"), QStringLiteral("VarChar"), QStringLiteral("0"),
                                        QStringLiteral("0"))
                                 << QStringLiteral("宽度");
        QTest::newRow("reserved name") << def(QStringLiteral("创建日期"), QStringLiteral("DateTime"), QStringLiteral("8"),
                                              QStringLiteral("0"))
                                       << QStringLiteral("保留");
    }
    void checkedDefinitions()
    {
        QFETCH(FieldDef, field);
        QFETCH(QString, problem);
        // Returns empty when every field is accepted. Otherwise the text names the problem and the
        // field.
        const QString found = SchemaOperations::checkDefinitions({field});
        if (problem.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(problem) && found.contains(field.name), qPrintable(found));
    }

    void refusedTableNameRunsNothing()
    {
        TestDatabase db(Backend::Sqlite);
        TDM dm(db.directory());
        DeliveredDatabase::create(dm.connectionName(), dm.dialect());
        try {
            // The name carries a second statement. It must raise DbError mentioning 不能使用 and log
            // nothing.
            dm.CreateDefinitionTable(QStringLiteral("x; drop table Bd_系统日志"), QStringLiteral("admin"));
            QFAIL("accepted");
        } catch (const DbError& e) {
            QVERIFY(e.message().contains(QStringLiteral("不能使用")));
        }
        QCOMPARE(logRows(QStringLiteral("建立一个表格")), 0);
        // An all-blank name returns without error, creates nothing and logs nothing.
        dm.CreateDefinitionTable(QStringLiteral("   "), QStringLiteral("admin"));   // blank: nothing at all
        QCOMPARE(logRows(QStringLiteral("建立一个表格")), 0);
    }
};

QTEST_MAIN(TestSchemaOperations)
#include "test_schema_operations.moc"
