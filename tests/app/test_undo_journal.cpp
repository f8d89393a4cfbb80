// The undo journal on real engines: a delete, a delete set and an undo each
// undone, compared row by row with every stored value; undos that cannot be
// done cleanly change nothing.
#include "db/DbError.h"
#include "db/Query.h"
#include "db/RecordWrites.h"
#include "db/journal/UndoJournal.h"
#include "support/TestDatabase.h"
#include "tabledesign/DeliveredDatabase.h"
#include "tabledesign/SchemaOperations.h"

#include <QtTest>

namespace {

// The table every test here uses except wideRowUndoneExactly. createGoods builds it from the
// definition 货物, which becomes Bd_货物.
const QString kTable = QStringLiteral("Bd_货物");

// Builds a FieldDef from the text values used in the definition table. Decimals default to "0";
// the Float column passes 53.
FieldDef def(const QString& name, const QString& type, const QString& width, const QString& decimals = QStringLiteral("0"))
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = width;
    d.decimals = decimals;
    return d;
}

// A table of every stored type with a few rows, NULLs among them.
void createGoods(TestDatabase& db)
{
    const QString c = db.connectionName();
    // DeliveredDatabase::create runs first, so the journal tables Bd_7撤销日志 and Bd_8撤销内容 and the
    // log Bd_系统日志 exist for the tests that read and alter them.
    DeliveredDatabase::create(c, db.dialect());
    const QList<FieldDef> defs{def(QStringLiteral("名称"), QStringLiteral("VarChar"), QStringLiteral("20")),
                               def(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4")),
                               def(QStringLiteral("单价"), QStringLiteral("Float"), QStringLiteral("8"), QStringLiteral("53")),
                               def(QStringLiteral("日期"), QStringLiteral("DateTime"), QStringLiteral("8")),
                               def(QStringLiteral("已结算"), QStringLiteral("Boolean"), QStringLiteral("1"))};
    // The definitions are written before the data table is made from the same defs. The rebuild
    // tests read them back with readDefinitions.
    SchemaOperations::createDefinitionTable(c, db.dialect(), QStringLiteral("货物"));
    SchemaOperations::writeDefinitions(c, QStringLiteral("货物"), defs);
    Query::exec(c, db.dialect().createDataTable(QStringLiteral("货物"), defs));
    // Two rows share the name 甲, so a delete set on 甲 removes 2. The third row has a NULL name and
    // the second a NULL date, so restores must bring NULLs back. 数量 runs 1, -2, 3, 4, so "数量 > 2"
    // picks the last two rows.
    const QList<QStringList> rows{{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("7.85"), QStringLiteral("2024-01-02 03:04:05"), QStringLiteral("True")},
                                  {QStringLiteral("乙"), QStringLiteral("-2"), QStringLiteral("1234.5678"), QString(), QStringLiteral("False")},
                                  {QString(), QStringLiteral("3"), QStringLiteral("0.1"), QStringLiteral("2025-12-31 23:59:59"), QStringLiteral("True")},
                                  {QStringLiteral("甲"), QStringLiteral("4"), QStringLiteral("1e-7"), QStringLiteral("2026-06-01 12:00:00"), QStringLiteral("False")}};
    const QList<FieldType> types{FieldType::VarChar, FieldType::Int, FieldType::Float, FieldType::DateTime, FieldType::Boolean};
    for (const QStringList& r : rows) {
        Query q(c);
        q.setSql(QStringLiteral("insert into Bd_货物 (名称, 数量, 单价, 日期, 已结算, 创建日期) values (:B0, :B1, :B2, :B3, :B4, :B5)"));
        // A null string binds as a NULL. Any other value goes through the dialect's convertInput
        // for the type at the same index in types, so each stored value has the form the program
        // itself writes.
        for (int k = 0; k < r.size(); ++k)
            q.setParam(QStringLiteral("B%1").arg(k),
                       r.at(k).isNull() ? QVariant() : db.dialect().convertInput(types.at(k), r.at(k)).value);
        // Every row gets the same fixed 创建日期.
        q.setParam(QStringLiteral("B5"), db.dialect().convertInput(FieldType::DateTime, QStringLiteral("2020-05-05 05:05:05")).value);
        q.execSql();
    }
}

// Every stored value of every row, in 编号 order.
QList<QVariantList> allRows(TestDatabase& db, const QString& table = kTable)
{
    return rowsByKey(db.connectionName(), table);
}

// Counts the Bd_系统日志 rows of one 操作类型. The tests use it to count the logged undos (撤销).
int logRows(TestDatabase& db, const QString& type)
{
    Query q(db.connectionName());
    q.setSql(QStringLiteral("select count(*) from Bd_系统日志 where 操作类型=:A"));
    q.setParam(QStringLiteral("A"), type);
    q.open();
    return q.value(0).toInt();
}

} // namespace

class TestUndoJournal : public QObject {
    Q_OBJECT

private slots:
    void deleteSetUndoneExactly_data() { addBackendRows(); }
    void deleteSetUndoneExactly()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        createGoods(db);
        const QString c = db.connectionName();
        const QList<QVariantList> before = allRows(db);
        // The clause matches the two 甲 rows, so deleteSet returns 2 and 2 rows remain.
        QCOMPARE(RecordWrites::deleteSet(c, db.dialect(), kTable, QStringLiteral("where  (名称 in ('甲'))"), QStringLiteral("张三")), 2);
        const QList<QVariantList> after = allRows(db);
        QCOMPARE(after.size(), 2);

        // The whole delete set is a single step that holds both rows.
        QList<UndoJournal::Step> steps = UndoJournal::recentSteps(c, db.dialect());
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.at(0).operation, QStringLiteral("删除集"));
        QCOMPARE(steps.at(0).operatorName, QStringLiteral("张三"));
        QCOMPARE(steps.at(0).rows, 2);
        QCOMPARE(steps.at(0).table, kTable);

        // undo returns the step it records for itself. Its id is what undoes the undo.
        const UndoJournal::Step undo = UndoJournal::undo(c, db.dialect(), steps.at(0).id, QStringLiteral("李四"));
        QCOMPARE(allRows(db), before);
        QCOMPARE(logRows(db, QStringLiteral("撤销")), 1);

        // The undo is a step of its own: undoing it deletes the rows again.
        steps = UndoJournal::recentSteps(c, db.dialect());
        // Still one step: the delete set is no longer listed, only the undo that reversed it.
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.at(0).id, undo.id);
        QCOMPARE(steps.at(0).operation, QStringLiteral("撤销"));
        QCOMPARE(steps.at(0).operatorName, QStringLiteral("李四"));
        UndoJournal::undo(c, db.dialect(), undo.id, QStringLiteral("李四"));
        QCOMPARE(allRows(db), after);
        // ... and that one again brings them back.
        steps = UndoJournal::recentSteps(c, db.dialect());
        QCOMPARE(steps.size(), 1);
        UndoJournal::undo(c, db.dialect(), steps.at(0).id, QStringLiteral("李四"));
        QCOMPARE(allRows(db), before);
        // Three undos were done, and each one logged a 撤销 row.
        QCOMPARE(logRows(db, QStringLiteral("撤销")), 3);
    }

    void deleteOfOneRowUndoneExactly_data() { addBackendRows(); }
    void deleteOfOneRowUndoneExactly()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        createGoods(db);
        const QString c = db.connectionName();
        const QList<QVariantList> before = allRows(db);
        // Row 1 in 编号 order is the 乙 row; column 0 is its 编号.
        const qlonglong key = before.at(1).at(0).toLongLong();
        // The loaded columns and values passed to deleteLoaded are just 编号 and 名称. The call must
        // report that it wrote.
        const RowGuard::Loaded loaded{{QStringLiteral("编号"), QStringLiteral("名称")}, {before.at(1).at(0), before.at(1).at(1)}};
        QVERIFY(RecordWrites::deleteLoaded(c, db.dialect(), kTable, key, loaded, QStringLiteral("张三"), false).written);
        QCOMPARE(allRows(db).size(), 3);
        const QList<UndoJournal::Step> steps = UndoJournal::recentSteps(c, db.dialect());
        QCOMPARE(steps.value(0).operation, QStringLiteral("删除"));
        QCOMPARE(steps.value(0).rows, 1);
        UndoJournal::undo(c, db.dialect(), steps.value(0).id, QStringLiteral("张三"));
        QCOMPARE(allRows(db), before);
    }

    // A row whose values are longer than one journal row holds is kept in
    // several, and comes back whole: 20,000 characters over three fields,
    // with quotes, backslashes and line breaks that the JSON text escapes.
    // Deleted by 删除集 or 删除, or lost by a rebuild that narrowed two fields.
    void wideRowUndoneExactly_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("command");
        // Only SQLite and PostgreSQL are covered, each with all three commands.
        for (const auto& [name, backend] : {std::pair{"SQLite", Backend::Sqlite}, std::pair{"PostgreSQL", Backend::Postgres}})
            for (const QString command : {QStringLiteral("删除集"), QStringLiteral("删除"), QStringLiteral("重建")})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, command))) << int(backend) << command;
    }
    void wideRowUndoneExactly()
    {
        QFETCH(int, backend);
        QFETCH(QString, command);
        const bool deleteSet = command == QStringLiteral("删除集");
        OPEN_TEST_DATABASE(db, backend);
        const QString c = db.connectionName();
        const QString table = QStringLiteral("Bd_长文");
        DeliveredDatabase::create(c, db.dialect());
        const QList<FieldDef> defs{def(QStringLiteral("甲"), QStringLiteral("VarChar"), QStringLiteral("8000")),
                                   def(QStringLiteral("乙"), QStringLiteral("VarChar"), QStringLiteral("8000")),
                                   def(QStringLiteral("丙"), QStringLiteral("VarChar"), QStringLiteral("8000"))};
        SchemaOperations::createDefinitionTable(c, db.dialect(), QStringLiteral("长文"));
        SchemaOperations::writeDefinitions(c, QStringLiteral("长文"), defs);
        Query::exec(c, db.dialect().createDataTable(QStringLiteral("长文"), defs));
        QString quoted;
        // Repeats a line holding quotes, a backslash and a line break until the text has at least
        // 7000 characters, then cuts it to exactly 7000.
        for (int k = 0; quoted.size() < 7000; ++k)
            quoted += QStringLiteral("第%1行\"引号\"与\\反斜杠\n").arg(k);
        quoted.truncate(7000);
        // 7000 + 7000 + 6000 = 20,000 characters in the three 8000-wide fields.
        const QStringList wide{QString(7000, QChar(0x6587)), quoted, QString(6000, QLatin1Char('x'))};
        Query insert(c);
        insert.setSql(QStringLiteral("insert into Bd_长文 (甲, 乙, 丙) values (:A, :B, :C)"));
        // The second row is short and has a NULL in 乙, so a restore must bring back NULL next to
        // the wide values.
        for (const QStringList& row : {wide, QStringList{QStringLiteral("短"), QString(), QStringLiteral("行")}}) {
            insert.setParam(QStringLiteral("A"), row.at(0));
            insert.setParam(QStringLiteral("B"), row.at(1).isNull() ? QVariant() : QVariant(row.at(1)));
            insert.setParam(QStringLiteral("C"), row.at(2));
            insert.execSql();
        }
        const QList<QVariantList> before = allRows(db, table);
        QCOMPARE(before.size(), 2);
        // Columns 1 to 3 follow 编号 at 0. Joined, they equal wide, which shows that each value was
        // stored whole before anything is deleted.
        QCOMPARE(before.at(0).at(1).toString() + before.at(0).at(2).toString() + before.at(0).at(3).toString(),
                 wide.join(QString()));

        if (command == QStringLiteral("重建")) {
            QList<FieldDef> narrow = defs;
            // Narrows 甲 and 乙 to 10 characters. The rebuild is passed true and records a step that
            // holds both rows.
            narrow[0].width = narrow[1].width = QStringLiteral("10");
            SchemaOperations::rebuildDataTable(c, db.dialect(), QStringLiteral("长文"), narrow, true, QStringLiteral("张三"));
            QCOMPARE(UndoJournal::recentSteps(c, db.dialect()).value(0).rows, 2);   // both hold values there
            QVERIFY(db.count(UndoJournal::rowsTable()) > 2);   // the wide row's took several
            // Widening again with false brings the widths back but not the lost values, so the
            // rows now differ from before.
            SchemaOperations::rebuildDataTable(c, db.dialect(), QStringLiteral("长文"), defs, false, QStringLiteral("张三"));
            QVERIFY(allRows(db, table) != before);
            // Undoing the newest listed step must bring back every value from before the
            // narrowing.
            UndoJournal::undo(c, db.dialect(), UndoJournal::recentSteps(c, db.dialect()).value(0).id, QStringLiteral("李四"));
            QCOMPARE(allRows(db, table), before);
            return;
        }
        if (deleteSet) {
            QCOMPARE(RecordWrites::deleteSet(c, db.dialect(), table, QString(), QStringLiteral("张三")), 2);
        } else {
            const qlonglong key = before.at(0).at(0).toLongLong();
            const RowGuard::Loaded loaded{{QStringLiteral("编号"), QStringLiteral("丙")}, {key, wide.at(2)}};
            QVERIFY(RecordWrites::deleteLoaded(c, db.dialect(), table, key, loaded, QStringLiteral("张三"), false).written);
        }
        QCOMPARE(allRows(db, table).size(), deleteSet ? 0 : 1);
        const UndoJournal::Step step = UndoJournal::recentSteps(c, db.dialect()).value(0);
        QCOMPARE(step.rows, deleteSet ? 2 : 1);
        // The journal holds more rows than the step has data rows, because the 20,000 characters
        // were split across several.
        QVERIFY(db.count(UndoJournal::rowsTable()) > step.rows);   // the wide row took several

        UndoJournal::undo(c, db.dialect(), step.id, QStringLiteral("李四"));
        QCOMPARE(allRows(db, table), before);
        // ... and the undo of the undo deletes it again, and is undone in turn.
        const UndoJournal::Step again = UndoJournal::recentSteps(c, db.dialect()).value(0);
        UndoJournal::undo(c, db.dialect(), again.id, QStringLiteral("李四"));
        QCOMPARE(allRows(db, table).size(), deleteSet ? 0 : 1);
        UndoJournal::undo(c, db.dialect(), UndoJournal::recentSteps(c, db.dialect()).value(0).id, QStringLiteral("李四"));
        QCOMPARE(allRows(db, table), before);
    }

    // A journal of an earlier version (each row in one piece, no 部分; an
    // import's rows one by one, no 至行号) gets the columns at start-up, and
    // the steps it holds can still be undone.
    void earlierJournalGetsPieces_data() { addBackendRows(); }
    void earlierJournalGetsPieces()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        createGoods(db);
        const QString c = db.connectionName();
        const QList<QVariantList> before = allRows(db);
        // The index on 部分 is dropped first, because SQLite will not drop a column that an index
        // uses.
        Query::exec(c, {QStringLiteral("drop index IX_Bd_8撤销内容_部分")});
        Query::exec(c, {QStringLiteral("alter table Bd_8撤销内容 drop column 部分")});
        Query::exec(c, {QStringLiteral("alter table Bd_8撤销内容 drop column 至行号")});
        // The definition table is changed to match, so the definitions also look like an earlier
        // journal's.
        QList<FieldDef> defs = SchemaOperations::readDefinitions(c, QStringLiteral("8撤销内容"));
        defs.removeIf([](const FieldDef& d) { return d.name == QStringLiteral("部分") || d.name == QStringLiteral("至行号"); });
        SchemaOperations::writeDefinitions(c, QStringLiteral("8撤销内容"), defs);
        QCOMPARE(UndoJournal::storedColumns(c, db.dialect(), UndoJournal::rowsTable()).contains(QStringLiteral("部分")), false);
        // A step the earlier version kept.
        Query::exec(c, {QStringLiteral("insert into Bd_7撤销日志 (步骤, 操作, 操作员, 表名, 行数, 说明, 列) values "
                                       "('s1', '删除集', '张三', 'Bd_货物', 2, '', '编号,名称,数量,单价,日期,已结算,创建日期,修改日期')")});
        // Imitates the earlier delete set: one JSON row for each of the two rows with 数量 > 2,
        // built from the current stored columns, followed by the delete below.
        Query::exec(c, {QStringLiteral("insert into Bd_8撤销内容 (步骤, 行号, 内容) select 's1', 编号, ")
                            + db.dialect().rowAsJson(UndoJournal::storedColumns(c, db.dialect(), kTable))
                            + QStringLiteral(" from Bd_货物 where 数量 > 2")});
        Query::exec(c, {QStringLiteral("delete from Bd_货物 where 数量 > 2")});
        // An import the earlier version kept, after it.
        const QList<QVariantList> beforeImport = allRows(db);
        Query::exec(c, {QStringLiteral("insert into Bd_货物 (名称, 数量) values ('新一', 8)")});
        Query::exec(c, {QStringLiteral("insert into Bd_货物 (名称, 数量) values ('新二', 9)")});
        Query::exec(c, {QStringLiteral("insert into Bd_7撤销日志 (步骤, 操作, 操作员, 表名, 行数, 说明, 列) values "
                                       "('s2', '导入', '张三', 'Bd_货物', 2, 'a.csv', '')")});
        // The import step keeps only 行号, with no 内容, for the two new rows (数量 8 and 9).
        Query::exec(c, {QStringLiteral("insert into Bd_8撤销内容 (步骤, 行号) select 's2', 编号 from Bd_货物 where 数量 > 7")});

        DeliveredDatabase::ensureUndoJournal(c, db.dialect());
        // A second call must find the columns and add nothing. The check below expects 部分 and 至行号
        // once each, at the end.
        DeliveredDatabase::ensureUndoJournal(c, db.dialect());   // once only
        QStringList names;
        for (const FieldDef& d : SchemaOperations::readDefinitions(c, QStringLiteral("8撤销内容")))
            names << d.name;
        QCOMPARE(names.mid(names.size() - 2), (QStringList{QStringLiteral("部分"), QStringLiteral("至行号")}));
        // The newer import is undone first, which removes its two rows. Then s1 brings back the
        // deleted ones.
        UndoJournal::undo(c, db.dialect(), QStringLiteral("s2"), QStringLiteral("李四"));
        QCOMPARE(allRows(db), beforeImport);
        UndoJournal::undo(c, db.dialect(), QStringLiteral("s1"), QStringLiteral("李四"));
        QCOMPARE(allRows(db), before);
    }

    // A step that cannot be undone cleanly says why and changes nothing.
    void undoRefusedChangesNothing_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("reason");
        for (const auto& [name, backend] : {std::pair{"SQLite", Backend::Sqlite}, std::pair{"PostgreSQL", Backend::Postgres}}) {
            // %1 becomes a deleted row's 编号, so the insert takes the key the undo needs.
            QTest::newRow(qPrintable(QStringLiteral("%1, key taken").arg(name))) << int(backend)
                << QStringLiteral("insert into Bd_货物 (编号, 名称) values (%1, '新')") << QStringLiteral("已经存在");
            QTest::newRow(qPrintable(QStringLiteral("%1, column gone").arg(name))) << int(backend)
                << QStringLiteral("alter table Bd_货物 drop column 单价") << QStringLiteral("列“单价”已经不存在");
            // With no obstacle, the test undoes the step once, and the second undo is then
            // refused.
            QTest::newRow(qPrintable(QStringLiteral("%1, already undone").arg(name))) << int(backend)
                << QString() << QStringLiteral("已经撤销过了");
        }
    }
    void undoRefusedChangesNothing()
    {
        QFETCH(int, backend);
        QFETCH(QString, obstacle);
        QFETCH(QString, reason);
        OPEN_TEST_DATABASE(db, backend);
        createGoods(db);
        const QString c = db.connectionName();
        // Deletes the rows whose 数量 is 3 and 4 as one step.
        RecordWrites::deleteSet(c, db.dialect(), kTable, QStringLiteral("where  数量 > 2"), QStringLiteral("张三"));
        const QString step = UndoJournal::recentSteps(c, db.dialect()).value(0).id;
        if (obstacle.isEmpty())
            UndoJournal::undo(c, db.dialect(), step, QStringLiteral("张三"));
        else
            Query::exec(c, {obstacle.arg(4)});   // 4: the last row's 编号, among those deleted
        // The rows and the step count are taken after the obstacle, so the checks below see only
        // what the refused undo did.
        const QList<QVariantList> before = allRows(db);
        const int steps = UndoJournal::recentSteps(c, db.dialect()).size();
        // The undo must throw DbError with the reason in its message. If it returns, the test
        // fails.
        try {
            UndoJournal::undo(c, db.dialect(), step, QStringLiteral("张三"));
            QFAIL("the undo was done");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
        // Neither the data nor the journal changed.
        QCOMPARE(allRows(db), before);
        QCOMPARE(UndoJournal::recentSteps(c, db.dialect()).size(), steps);
    }

    // A rebuild that lost values keeps them: once the column takes them
    // again, undoing the rebuild sets them back; before, it changes nothing.
    void rebuildLossUndone_data() { addBackendRows(); }
    void rebuildLossUndone()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        createGoods(db);
        const QString c = db.connectionName();
        const QList<QVariantList> before = allRows(db);
        QList<FieldDef> defs = SchemaOperations::readDefinitions(c, QStringLiteral("货物"));
        // 名称 becomes an Int column. Three rows hold a name (the third row's is NULL), so the step
        // keeps 3 rows.
        defs[0].type = QStringLiteral("Int");
        defs[0].width = QStringLiteral("4");
        SchemaOperations::rebuildDataTable(c, db.dialect(), QStringLiteral("货物"), defs, true, QStringLiteral("张三"));
        const QList<UndoJournal::Step> steps = UndoJournal::recentSteps(c, db.dialect());
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.at(0).operation, QStringLiteral("重建"));
        QCOMPARE(steps.at(0).rows, 3);

        // The texts do not go into the number column: refused, nothing changed.
        const QList<QVariantList> asNumbers = allRows(db);
        QVERIFY_THROWS_EXCEPTION(DbError, UndoJournal::undo(c, db.dialect(), steps.at(0).id, QStringLiteral("张三")));
        QCOMPARE(allRows(db), asNumbers);

        // Back to VarChar 20, passed false. 名称 can take text again, but the names are not back
        // yet.
        defs[0].type = QStringLiteral("VarChar");
        defs[0].width = QStringLiteral("20");
        SchemaOperations::rebuildDataTable(c, db.dialect(), QStringLiteral("货物"), defs, false, QStringLiteral("张三"));
        const QList<QVariantList> emptied = allRows(db);
        // Now the undo sets the three names back, and undoing that undo empties them again.
        const UndoJournal::Step undo = UndoJournal::undo(c, db.dialect(), steps.at(0).id, QStringLiteral("张三"));
        QCOMPARE(allRows(db), before);
        UndoJournal::undo(c, db.dialect(), undo.id, QStringLiteral("张三"));
        QCOMPARE(allRows(db), emptied);
    }

    // The journal keeps at most the steps of its bound, oldest going first.
    void pruneKeepsTheNewest_data() { addBackendRows(); }
    void pruneKeepsTheNewest()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        createGoods(db);
        const QString c = db.connectionName();
        // The first step deletes the one 乙 row, the newer one deletes the two 甲 rows.
        for (const QString& name : {QStringLiteral("乙"), QStringLiteral("甲")})
            RecordWrites::deleteSet(c, db.dialect(), kTable, QStringLiteral("where  名称 = '%1'").arg(name), QStringLiteral("张三"));
        // With 2 as the bound, only the newest step fits. The older one-row step and its journal
        // row go.
        UndoJournal::prune(c, 30, 2);   // the newest step alone holds 2 rows
        const QList<UndoJournal::Step> steps = UndoJournal::recentSteps(c, db.dialect());
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.at(0).rows, 2);
        QCOMPARE(db.count(UndoJournal::rowsTable()), 2);
        // With a bound of 1, even the newest step's 2 rows do not fit, so every step and every
        // journal row goes.
        UndoJournal::prune(c, 30, 1);
        QCOMPARE(UndoJournal::recentSteps(c, db.dialect()).size(), 0);
        QCOMPARE(db.count(UndoJournal::rowsTable()), 0);
    }
};

QTEST_MAIN(TestUndoJournal)
#include "test_undo_journal.moc"
