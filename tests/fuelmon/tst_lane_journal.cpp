// The lane console's journal without the console: the local file, storing each
// loading exactly once, refusals, and waiting while the database is away.
#include "db/Query.h"
#include "fuelmon/journal/LaneJournal.h"
#include "fuelmon/journal/LoadingKeeper.h"
#include "fuelmon/journal/LoadingStore.h"
#include "support/TestDatabase.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

using namespace fuelmon;

namespace {

JournalEntry Loading(int lane, const QString& weight, const QString& customer = QStringLiteral("北京燃气公司"))
{
    JournalEntry e;
    e.key = LaneJournal::NewKey();
    e.lane = lane;
    e.customer = customer;
    e.product = QStringLiteral("0号柴油");
    e.weight = weight;
    e.mode = QStringLiteral("定量");
    e.direction = QStringLiteral("出货");
    e.operatorName = QStringLiteral("admin");
    e.remark = QStringLiteral("异常");
    e.takenAt = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    return e;
}

// 管道号 and 重量 of the stored loadings, in the order of 编号.
QStringList Stored(const QString& connection)
{
    Query q(connection);
    q.setSql(QStringLiteral("select 管道号, 重量 from Bd_付油记录 order by 编号"));
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << q.text(0) + QLatin1Char('=') + QString::number(q.value(1).toDouble());
    return rows;
}

} // namespace

class LaneJournalTest : public QObject
{
    Q_OBJECT

private slots:
    void journalKeepsLoadingsInOrder();
    void resendAfterLostAnswerStoresOnce_data() { addBackendRows(); }
    void resendAfterLostAnswerStoresOnce();
    void refusedLoadingStaysOthersGoOn_data() { addBackendRows(); }
    void refusedLoadingStaysOthersGoOn();
    void loadingsWaitWhileDatabaseIsAway();
};

void LaneJournalTest::journalKeepsLoadingsInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(LaneJournal::FileName());
    QList<JournalEntry> taken{Loading(7, QStringLiteral("12.5")), Loading(3, QStringLiteral("0.25")),
                              Loading(7, QStringLiteral("400"), QString())};
    {
        LaneJournal journal(path);
        for (JournalEntry& e : taken)
            journal.Append(e);
        QVERIFY(taken[0].id < taken[1].id && taken[1].id < taken[2].id);
        journal.SetReason(taken[1].id, QStringLiteral("值太长"));
    }
    // What was committed is in the file for the next opening.
    LaneJournal journal(path);
    const QList<JournalEntry> kept = journal.Entries();
    QCOMPARE(kept.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(kept[i].key, taken[i].key);
        QCOMPARE(kept[i].lane, taken[i].lane);
        QCOMPARE(kept[i].weight, taken[i].weight);
        QCOMPARE(kept[i].takenAt, taken[i].takenAt);
    }
    QCOMPARE(kept[2].customer, QString(""));
    QCOMPARE(kept[1].reason, QStringLiteral("值太长"));
    QCOMPARE(kept[0].reason, QString());
    QCOMPARE(journal.CountByLane(), (QMap<int, int>{{3, 1}, {7, 2}}));
    journal.Remove(taken[0].id);
    QCOMPARE(journal.Count(), 2);
    QCOMPARE(journal.Entries().first().key, taken[1].key);
}

void LaneJournalTest::resendAfterLostAnswerStoresOnce()
{
    QFETCH(int, backend);
    OPEN_TEST_DATABASE(db, backend);
    DeliveredDatabase::create(db.connectionName(), db.dialect());
    // A database of an earlier version has no table of stored keys: the first store makes it.
    Query::exec(db.connectionName(), db.dialect().dropTableIfExists(QStringLiteral("Bd_"), DeliveredDatabase::loadingKeysTable()));
    Query::exec(db.connectionName(), db.dialect().dropTableIfExists(QStringLiteral("Bsys_"), DeliveredDatabase::loadingKeysTable()));

    QTemporaryDir dir;
    const QString path = dir.filePath(LaneJournal::FileName());
    JournalEntry loading = Loading(5, QStringLiteral("321.5"));
    {
        LaneJournal journal(path);
        journal.Append(loading);
    }
    // The commit went through but its answer never came back: the loading is
    // still in the journal, and it is sent again.
    LoadingStore store(db.connectionName(), db.dialect());
    QCOMPARE(store.Store(loading).result, StoreOutcome::Stored);
    QCOMPARE(store.Store(loading).result, StoreOutcome::AlreadyStored);

    LoadingKeeper keeper(db.connectionName(), db.dialect(), path);
    QCOMPARE(keeper.Waiting(5), 1);
    QSignalSpy stored(&keeper, &LoadingKeeper::RecordsStored);
    keeper.Drain();
    QCOMPARE(keeper.Waiting(), 0);
    QCOMPARE(stored.count(), 1);
    QCOMPARE(Stored(db.connectionName()), QStringList{QStringLiteral("5#=321.5")});
    QCOMPARE(db.count(QStringLiteral("Bd_") + DeliveredDatabase::loadingKeysTable()), 1);

    Query q(db.connectionName());
    q.setSql(QStringLiteral("select 客户名称, 操作员, 备注, 时间 from Bd_付油记录"));
    q.open();
    QCOMPARE(q.text(QStringLiteral("客户名称")), QStringLiteral("北京燃气公司"));
    QCOMPARE(q.text(QStringLiteral("备注")), QStringLiteral("异常"));
    // The time the loading was taken, not the time it reached the database.
    QCOMPARE(q.value(QStringLiteral("时间")).toDateTime(), loading.takenAt);
}

void LaneJournalTest::refusedLoadingStaysOthersGoOn()
{
    QFETCH(int, backend);
    OPEN_TEST_DATABASE(db, backend);
    DeliveredDatabase::create(db.connectionName(), db.dialect());
    QTemporaryDir dir;
    LoadingKeeper keeper(db.connectionName(), db.dialect(), dir.filePath(LaneJournal::FileName()));
    {
        LaneJournal journal(keeper.JournalPath());
        // Waiting from an earlier opening; the second is longer than 客户名称's 50 characters.
        for (JournalEntry e : {Loading(1, QStringLiteral("10")), Loading(2, QStringLiteral("20"), QString(60, QChar(u'客'))),
                               Loading(3, QStringLiteral("30"))})
            journal.Append(e);
    }
    keeper.Drain();

    QCOMPARE(Stored(db.connectionName()), (QStringList{QStringLiteral("1#=10"), QStringLiteral("3#=30")}));
    QCOMPARE(keeper.Waiting(), 1);
    QCOMPARE(keeper.Waiting(2), 1);
    QCOMPARE(keeper.Refused(), 1);
    QVERIFY(!keeper.RefusalOf(2).isEmpty());
    QVERIFY(!keeper.DatabaseAway());

    // A new loading is stored behind the refused one, which stays and is offered again.
    const LoadingKeeper::Taken taken = keeper.Take(Loading(4, QStringLiteral("40")));
    QCOMPARE(taken.status, LoadingKeeper::Taken::Stored);
    QCOMPARE(Stored(db.connectionName()).size(), 3);
    QCOMPARE(keeper.Waiting(2), 1);
    const LoadingKeeper::Taken refused = keeper.Take(Loading(6, QStringLiteral("x")));
    QCOMPARE(refused.status, LoadingKeeper::Taken::Refused);
    QCOMPARE(keeper.Waiting(), 2);
}

void LaneJournalTest::loadingsWaitWhileDatabaseIsAway()
{
    TestDatabase db(Backend::Sqlite);
    QVERIFY(db.isOpen());
    DeliveredDatabase::create(db.connectionName(), db.dialect());
    QTemporaryDir dir;
    LoadingKeeper keeper(db.connectionName(), db.dialect(), dir.filePath(LaneJournal::FileName()));
    keeper.SetProbeInterval(50);
    QSignalSpy back(&keeper, &LoadingKeeper::DatabaseBack);

    // The connection is gone: loadings wait in the journal, in order, and the probe asks on.
    QSqlDatabase::database(db.connectionName(), false).close();
    QCOMPARE(keeper.Take(Loading(8, QStringLiteral("1.5"))).status, LoadingKeeper::Taken::Waiting);
    QVERIFY(keeper.DatabaseAway());
    QVERIFY(keeper.Probing());
    QCOMPARE(keeper.Take(Loading(9, QStringLiteral("2.5"))).status, LoadingKeeper::Taken::Waiting);
    QCOMPARE(keeper.Waiting(), 2);

    // The probe finds the database; the connection is opened again and the loadings stored.
    QTRY_COMPARE_WITH_TIMEOUT(keeper.Waiting(), 0, 10000);
    QCOMPARE(back.count(), 1);
    QVERIFY(!keeper.DatabaseAway());
    QVERIFY(!keeper.Probing());
    QCOMPARE(Stored(db.connectionName()), (QStringList{QStringLiteral("8#=1.5"), QStringLiteral("9#=2.5")}));
}

QTEST_GUILESS_MAIN(LaneJournalTest)
#include "tst_lane_journal.moc"
