// CreateDefinitionTable and RebuildDataTable as the table designer runs them, on real engines.
#include "app/TDM.h"
#include "db/Query.h"
#include "support/TestDatabase.h"
#include "tabledesign/DeliveredDatabase.h"
#include "tabledesign/SchemaOperations.h"

#include <QtTest>

namespace {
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

int logRows(const QString& type)
{
    Query q;
    q.setSql(QStringLiteral("select count(*) from Bd_系统日志 where 操作类型=:A"));
    q.setParam(QStringLiteral("A"), type);
    q.open();
    return q.value(0).toInt();
}
} // namespace

Q_DECLARE_METATYPE(FieldDef)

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
        DeliveredDatabase::create(dm.connectionName(), dm.dialect());

        dm.CreateDefinitionTable(QStringLiteral("  客户资料 "), QStringLiteral("admin"));
        QCOMPARE(logRows(QStringLiteral("建立一个表格")), 1);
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
        Query q;
        q.setSql(QStringLiteral("select * from Bd_客户资料"));
        q.open();
        QCOMPARE(q.columnNames(), (QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("数量"),
                                                QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("用户密码"),
                                                QStringLiteral("创建日期"), QStringLiteral("修改日期")}));
        Query::exec(dm.connectionName(), {QStringLiteral("insert into Bd_客户资料 (名称, 数量, 单价) values ('a', 2, 1.5)")});

        // Recreating the definitions leaves the data table and its rows alone.
        dm.CreateDefinitionTable(QStringLiteral("客户资料"), QStringLiteral("admin"));
        QCOMPARE(db.count(QStringLiteral("Bsys_客户资料")), 0);
        QCOMPARE(db.count(QStringLiteral("Bd_客户资料")), 1);

        // A rebuild with no definitions: only the key and the two stamps; rows gone, numbering anew.
        dm.RebuildDataTable(QStringLiteral("客户资料"), QStringLiteral("admin"));
        q.open();
        QCOMPARE(q.columnNames(), (QStringList{QStringLiteral("编号"), QStringLiteral("创建日期"), QStringLiteral("修改日期")}));
        QCOMPARE(db.count(QStringLiteral("Bd_客户资料")), 0);
    }

    void refusedRebuildKeepsTheOldTable_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<FieldDef>("field");
        for (int b : {int(Backend::Sqlite), int(Backend::Postgres)}) {
            const QByteArray n = b == int(Backend::Sqlite) ? "sqlite " : "postgresql ";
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
        Query::exec(dm.connectionName(), {QStringLiteral("delete from Bsys_销售记录")});
        SchemaOperations::writeDefinitions(dm.connectionName(), QStringLiteral("销售记录"), {field});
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
            dm.CreateDefinitionTable(QStringLiteral("x; drop table Bd_系统日志"), QStringLiteral("admin"));
            QFAIL("accepted");
        } catch (const DbError& e) {
            QVERIFY(e.message().contains(QStringLiteral("不能使用")));
        }
        QCOMPARE(logRows(QStringLiteral("建立一个表格")), 0);
        dm.CreateDefinitionTable(QStringLiteral("   "), QStringLiteral("admin"));   // blank: nothing at all
        QCOMPARE(logRows(QStringLiteral("建立一个表格")), 0);
    }
};

QTEST_MAIN(TestSchemaOperations)
#include "test_schema_operations.moc"
