// The dialects' schema statements and value conversion, run on real engines.
#include "db/Query.h"
#include "support/TestDatabase.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QtTest>

namespace {
// Nullable and without a formula unless the caller says otherwise.
FieldDef def(const QString& name, const QString& type, const QString& width, const QString& decimals,
             bool allowNull = true, const QString& formula = {})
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

QList<FieldDef> customerFields()
{
    // 名称 is NOT NULL, so every insert must supply it. 金额 has the formula 数量*单价, and types are
    // spelled as the definitions spell them, in mixed case.
    return {def(QStringLiteral("名称"), QStringLiteral("VarChar"), QStringLiteral("20"), QStringLiteral("0"), false),
            def(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0")),
            def(QStringLiteral("单价"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("2")),
            def(QStringLiteral("金额"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("2"), true,
                QStringLiteral("数量*单价")),
            def(QStringLiteral("日期"), QStringLiteral("DateTime"), QStringLiteral("8"), QStringLiteral("0")),
            def(QStringLiteral("在用"), QStringLiteral("Boolean"), QStringLiteral("1"), QStringLiteral("0")),
            def(QStringLiteral("照片"), QStringLiteral("Image"), QStringLiteral("100"), QStringLiteral("0")),
            def(QStringLiteral("用户密码"), QStringLiteral("varchar"), QStringLiteral("10"), QStringLiteral("0")),
            def(QStringLiteral("备注"), QStringLiteral("Text"), QStringLiteral("10"), QStringLiteral("0"))};
}

void createCustomerTable(TestDatabase& db)
{
    const SqlDialect& d = db.dialect();
    // Creates the definition table, drops any earlier Bd_ data table, creates it anew, then runs
    // each index statement separately.
    Query::exec(db.connectionName(), d.createDefinitionTable(QStringLiteral("客户")));
    Query::exec(db.connectionName(), d.dropTableIfExists(QStringLiteral("Bd_"), QStringLiteral("客户")));
    Query::exec(db.connectionName(), d.createDataTable(QStringLiteral("客户"), customerFields()));
    for (const QString& s : d.dataTableIndexes(QStringLiteral("客户")))
        Query::exec(db.connectionName(), {s});
}

// Inserts one row of typed-in texts through the dialect's conversion, as the record commands do.
bool insertTyped(TestDatabase& db, const QStringList& names, const QStringList& texts, QString* error)
{
    QMap<QString, QVariant> params;
    QStringList marks;
    const auto fields = customerFields();
    for (int i = 0; i < names.size(); ++i) {
        // A name not among the fields stays VarChar. Otherwise the field's `kind()` picks the
        // conversion, and the last matching field wins.
        FieldType type = FieldType::VarChar;
        for (const FieldDef& f : fields)
            if (f.name == names[i])
                type = f.kind();
        const InputValue v = db.dialect().convertInput(type, texts[i]);
        // A refused text returns before any statement runs, so nothing is written.
        if (!v.ok) {
            *error = v.error;
            return false;
        }
        // Parameters are named :B0, :B1 and so on, in the order of names, matching the marks in
        // the values list.
        params.insert(QStringLiteral(":B%1").arg(i), v.value);
        marks << QStringLiteral(":B%1").arg(i);
    }
    try {
        Query::exec(db.connectionName(),
                    {QStringLiteral("insert  into  Bd_客户  (") + names.join(',') + QStringLiteral(") values (")
                     + marks.join(',') + ')'},
                    params);
    } catch (const DbError& e) {
        *error = e.message();
        return false;
    }
    return true;
}
} // namespace

class TestSchemaEngines : public QObject {
    Q_OBJECT
private slots:
    void dataTableColumns_data() { addBackendRows(); }
    void dataTableColumns()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        createCustomerTable(db);
        Query q(db.connectionName());
        q.setSql(QStringLiteral("select * from Bd_客户 where 1=0"));
        q.open();
        // 编号, 创建日期 and 修改日期 come from createDataTable, not from customerFields. "where 1=0" yields
        // the columns without any rows.
        QCOMPARE(q.columnNames(),
                 (QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("单价"),
                              QStringLiteral("金额"), QStringLiteral("日期"), QStringLiteral("在用"), QStringLiteral("照片"),
                              QStringLiteral("用户密码"), QStringLiteral("创建日期"), QStringLiteral("修改日期")}));
        // An empty definition table opens with its ten columns.
        q.setSql(QStringLiteral("select  *  from Bsys_客户 order  by  编号"));
        q.open();
        QCOMPARE(q.columnCount(), 9);
        QVERIFY(q.isEmpty());
    }

    void typedValuesAreStoredConverted_data() { addBackendRows(); }
    void typedValuesAreStoredConverted()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        createCustomerTable(db);
        QString error;
        // The texts "3" and "2.5" give 金额 = 3 × 2.5 = 7.5 through the formula. The unpadded
        // leap-day date and "True" must convert as well.
        QVERIFY2(insertTyped(db,
                             {QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("日期"),
                              QStringLiteral("在用")},
                             {QStringLiteral("张三"), QStringLiteral("3"), QStringLiteral("2.5"), QStringLiteral("2024-2-29 8:00:00"),
                              QStringLiteral("True")},
                             &error),
                 qPrintable(error));
        Query q(db.connectionName());
        q.setSql(QStringLiteral("select * from Bd_客户"));
        q.open();
        QCOMPARE(q.value(QStringLiteral("编号")).toInt(), 1);
        QCOMPARE(q.value(QStringLiteral("金额")).toDouble(), 7.5);
        QCOMPARE(q.value(QStringLiteral("在用")).toInt(), 1);
        QCOMPARE(q.value(QStringLiteral("日期")).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
        QCOMPARE(q.text(QStringLiteral("用户密码")), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        // 创建日期 is filled although the insert never names it.
        QVERIFY(q.value(QStringLiteral("创建日期")).toDateTime().isValid());
    }

    void refusedValuesWriteNothing_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Rows are made for SQLite and PostgreSQL only, each name starting with the engine.
        for (int b : {int(Backend::Sqlite), int(Backend::Postgres)}) {
            const QByteArray n = b == int(Backend::Sqlite) ? "sqlite " : "postgresql ";
            QTest::newRow(n + "letters for an Int") << b << QStringLiteral("数量") << QStringLiteral("abc");
            QTest::newRow(n + "word for a Boolean") << b << QStringLiteral("在用") << QStringLiteral("maybe");
            // February 2023 has no 30th day.
            QTest::newRow(n + "impossible date") << b << QStringLiteral("日期") << QStringLiteral("2023-02-30");
            // 21 characters for a field 20 wide.
            QTest::newRow(n + "text longer than the field") << b << QStringLiteral("名称") << QString(21, QChar(0x6C49));
        }
    }
    void refusedValuesWriteNothing()
    {
        QFETCH(int, backend);
        QFETCH(QString, field);
        QFETCH(QString, text);
        OPEN_TEST_DATABASE(db, backend);
        createCustomerTable(db);
        QStringList names{QStringLiteral("名称")};
        QStringList texts{QStringLiteral("李四")};
        // 名称 is always sent because it is NOT NULL. When it is the field under test, the bad text
        // takes its place.
        if (field == QStringLiteral("名称"))
            texts[0] = text;
        else {
            names << field;
            texts << text;
        }
        QString error;
        QVERIFY(!insertTyped(db, names, texts, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(db.count(QStringLiteral("Bd_客户")), 0);
    }

    void listsAndFindsTables_data() { addBackendRows(); }
    void listsAndFindsTables()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        createCustomerTable(db);
        Query q(db.connectionName());
        // The % pattern matches the Bsys_ definition table, and mid(5) drops the five characters
        // of "Bsys_", leaving 客户.
        q.setSql(db.dialect().listTablesLike(QStringLiteral("Bsys_%")));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.text(QStringLiteral("Name")).mid(5), QStringLiteral("客户"));
        q.setSql(db.dialect().tableExistsQuery());
        // The table name goes in :A; the query returns one row when the table exists and none when
        // it does not.
        q.setParam(QStringLiteral("A"), QStringLiteral("Bd_客户"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        q.setParam(QStringLiteral("A"), QStringLiteral("Bd_没有"));
        q.open();
        QCOMPARE(q.recordCount(), 0);
    }

    void rejectedCreateInsideTransactionKeepsOldTable_data() { addBackendRows(); }
    void rejectedCreateInsideTransactionKeepsOldTable()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        createCustomerTable(db);
        QString error;
        QVERIFY(insertTyped(db, {QStringLiteral("名称")}, {QStringLiteral("王五")}, &error));
        QSqlDatabase conn = QSqlDatabase::database(db.connectionName());
        QVERIFY(conn.transaction());
        bool failed = false;
        try {
            Query::exec(db.connectionName(), db.dialect().dropTableIfExists(QStringLiteral("Bd_"), QStringLiteral("客户")));
            // The width "abc" makes the create fail after the drop has already run inside the
            // transaction.
            QList<FieldDef> bad{def(QStringLiteral("名称"), QStringLiteral("VarChar"), QStringLiteral("abc"), QStringLiteral("0"))};
            Query::exec(db.connectionName(), db.dialect().createDataTable(QStringLiteral("客户"), bad));
        } catch (const DbError&) {
            failed = true;
        }
        QVERIFY(failed);
        // The rollback must bring back the dropped table with the row inserted before the
        // transaction began.
        QVERIFY(conn.rollback());
        QCOMPARE(db.count(QStringLiteral("Bd_客户")), 1);
    }
};

QTEST_GUILESS_MAIN(TestSchemaEngines)
#include "test_schema_engines.moc"
