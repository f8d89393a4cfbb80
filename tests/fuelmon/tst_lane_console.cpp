// The lane console on a real database, with its lanes' ports on socat pseudo-terminals:
// opening, the loading watch, the lookups, recording a loading, closing and reopening.
#include "ConsoleRig.h"
#include "MeterEnd.h"

#include "app/TDM.h"
#include "db/Query.h"
#include "editor/pickers/TCiHuiFrm.h"
#include "fuelmon/console/LanePanel.h"
#include "fuelmon/console/LookupStatement.h"
#include "fuelmon/console/TAAFrm.h"
#include "fuelmon/journal/LoadingKeeper.h"
#include "fuelmon/link/MeterLink.h"
#include "platform/IniFile.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/PgServer.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <limits>

using namespace fuelmon;

namespace {

// This is the upper bound for every wait on the pseudo-terminals, the simulator processes and the
// console's reactions.
constexpr int IoTimeoutMs = 10000;
using Answer = UiServices::Answer;

// Collects the combo's item texts in order, so a whole list can be checked in one QCOMPARE.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// After this, a lane's watch only advances when a test calls Timer1Timer itself, so real-time
// ticks cannot change the counts.
void StopWatchTimers(TAAFrm& frm)
{
    for (int n = 1; n <= LaneCount; ++n)
        frm.WatchTimer(n)->stop();
}

// Passes the lane's watch timer as the sender. The timer need not be active for a tick to count.
void Tick(TAAFrm& frm, int lane, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        frm.Timer1Timer(frm.WatchTimer(lane));
}

// One reply from the meter of a lane, and the wait until the console shows its reading.
bool Reply(MeterEnd& meter, TAAFrm& frm, int lane, const QByteArray& reply, const QString& reading)
{
    // Each reply is sent as one line ending in CR LF.
    meter.Send(reply + "\r\n");
    // Returns false if the expected text of E(lane) does not appear within IoTimeoutMs. Callers
    // wrap the call in QVERIFY.
    return QTest::qWaitFor([&] { return frm.E(lane)->text() == reading; }, IoTimeoutMs);
}

// Finds a column by its horizontal header title, or returns -1 when no title matches.
int GridColumn(const QTableView* grid, const QString& title)
{
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    }
    return -1;
}

QVariant GridValue(const QTableView* grid, int row, const QString& title, int role = Qt::DisplayRole)
{
    // For a missing title the column is -1, so the index is invalid and data() returns an invalid
    // QVariant.
    return grid->model()->index(row, GridColumn(grid, title)).data(role);
}

// What the console said, for failure messages.
QByteArray Said(const ScriptedUiServices& script)
{
    return script.texts().join(QStringLiteral(" | ")).toUtf8();
}

// The simulator on the meter side of a lane's pair, once it listens there; ended with it.
class Simulator
{
public:
    Simulator(ConsoleRig& rig, int lane, const QStringList& options)
    {
        // The simulator is found under TABULON_APPDIR/tools. It is given the meter side of the
        // lane's pair, then --verbose, then the test's own options.
        process_.start(qEnvironmentVariable("TABULON_APPDIR") + QStringLiteral("/tools/tabulon-metersim"),
                       QStringList{rig.Pair(lane).MeterSide(), QStringLiteral("--verbose")} + options);
        QByteArray log;
        // stderr is gathered into log until it contains "listening", so the console never opens
        // its port before the meter side is served. The log is also printed if the simulator fails
        // to start.
        const bool listening =
            process_.waitForStarted(IoTimeoutMs)
            && QTest::qWaitFor([&] { return (log += process_.readAllStandardError()).contains("listening"); },
                               IoTimeoutMs);
        if (!listening)
            qFatal("the meter simulator did not start: %s", log.constData());
    }

    ~Simulator()
    {
        // The process is killed outright, not asked to stop, so its lane hangs up at once.
        process_.kill();
        process_.waitForFinished(IoTimeoutMs);
    }

private:
    QProcess process_;
};

// Plays a lane's time at the test's pace: a poll every 288 ms while the lane's burst runs
// and a watch tick every second; each poll's reply is taken in before time moves on.
class LaneClock
{
public:
    LaneClock(TAAFrm& frm, int lane)
        : frm_(frm)
        , lane_(lane)
    {
    }

    // False when a reply did not come.
    bool RunSeconds(int seconds)
    {
        MeterLink& link = *frm_.Link();
        for (int s = 0; s < seconds; ++s) {
            // Each simulated second moves the clock on by one watch interval. With intervals of
            // 1000 and 288 ms, the first second sends the polls due at 288, 576 and 864 ms.
            nowMs_ += TAAFrm::WatchIntervalMs;
            // Polls stop once the link deactivates the lane's poll timer, at the end of the burst
            // or after recording, but the watch ticks go on.
            while (link.PollTimer(lane_)->isActive() && nextPollMs_ <= nowMs_) {
                link.Timer31Timer(link.PollTimer(lane_));
                ++polls_;
                nextPollMs_ += MeterLink::PollIntervalMs;
                // polls_ counts every poll this clock has sent. Waiting until replies taken plus
                // dropped lines equals that count makes sure every poll has been answered or
                // discarded before time moves on.
                if (!QTest::qWaitFor([&] { return link.RepliesTaken(lane_) + link.DroppedLines(lane_) == polls_; },
                                     IoTimeoutMs))
                    return false;
            }
            // The watch tick comes after that second's polls, so it sees their readings.
            frm_.Timer1Timer(frm_.WatchTimer(lane_));
        }
        return true;
    }

private:
    TAAFrm& frm_;
    int lane_;
    int polls_ = 0;
    qint64 nowMs_ = 0;
    // The first poll is due one interval after the start, not at time 0.
    qint64 nextPollMs_ = MeterLink::PollIntervalMs;
};

// Case rows repeated for both database engines.
template <typename AddCase>
void ForEachBackend(AddCase addCase)
{
    // The engine name is added to each row title, so every case appears once per backend.
    addCase(Backend::Sqlite, QStringLiteral("sqlite"));
    addCase(Backend::Postgres, QStringLiteral("postgresql"));
}

} // namespace

class LaneConsoleTest : public QObject
{
    Q_OBJECT

private slots:
    void opensOnStoredStateAndShowsPorts();
    void watchTestsStatusAtFifteenthTick_data();
    void watchTestsStatusAtFifteenthTick();
    void lookups_data();
    void lookups();
    void lookupRunsOnLeavingTheBox();
    void recordLoading_data();
    void recordLoading();
    void closeQuestionCancelKeepsRunning();
    void unwritableOptionIniKeepsConsoleOpen();
    void closingHonoursExtensionFlag_data();
    void closingHonoursExtensionFlag();
    void choicesAndTotalsSurviveReopening();
    void lane7AgainstSimulator();
    void noisyMeterRecordsOnce_data();
    void noisyMeterRecordsOnce();
    void loadingLongerThanBurstRecordsOnce();
    void loadingsSurviveServerRestart();
};

void LaneConsoleTest::opensOnStoredStateAndShowsPorts()
{
    AppFixture app;
    ConsoleRig rig(app);
    rig.AddPair(7);
    // Only lane 7 has stored state: a total, a customer that is not in the list, a product and a
    // direction. Its mode key is missing.
    rig.WriteOptionIni(QString(), "[LeiJi]\r\n7#=12.50\r\n[7#]\r\nKeHuMingCHeng=不在列表里的客户\r\nPinMing=0号柴油\r\n"
                                  "JinChuHuo=进货\r\n");
    TAAFrm frm(app.host());

    QCOMPARE(frm.windowTitle(), QStringLiteral("付油监控"));
    QCOMPARE(frm.findChild<QLabel*>(QStringLiteral("Banner"))->text(), QStringLiteral("液体灌装计量系统"));
    QCOMPARE(frm.PageControl1->count(), 2);
    QCOMPARE(frm.PageControl1->tabText(0), QStringLiteral("监控状态"));
    QCOMPARE(frm.PageControl1->tabText(1), QStringLiteral("数据记录"));
    QCOMPARE(frm.PageControl1->currentIndex(), 0);

    const QStringList customers{QStringLiteral("北京燃气公司"), QStringLiteral("保定运输公司"), QStringLiteral("上海化工厂")};
    // Lanes 1, 12 and 20 stand for the first, a middle and the last panel.
    for (int n : {1, 12, 20}) {
        // For n = 12, the object name is "C" + "12" + "1", which gives "C121".
        QVERIFY(frm.findChild<QComboBox*>(QStringLiteral("C%1").arg(n) + QLatin1Char('1')));
        QCOMPARE(Items(frm.C(n, 1)), customers);
        QCOMPARE(Items(frm.C(n, 3)), QStringList({QStringLiteral("定量"), QStringLiteral("非定量")}));
        QCOMPARE(Items(frm.C(n, 4)), QStringList({QStringLiteral("出货"), QStringLiteral("进货")}));
        QVERIFY(frm.C(n, 1)->isEditable());
        QCOMPARE(frm.C(n, 1)->maxVisibleItems(), 30);
        // Before any reading arrives, E(n) shows the text Null.
        QCOMPARE(frm.E(n)->text(), QStringLiteral("Null"));
        // Watch timers run from the moment the console opens, but poll timers stay off until a
        // lane's Start is pressed.
        QVERIFY(frm.WatchTimer(n)->isActive());
        QVERIFY(!frm.Link()->PollTimer(n)->isActive());
    }
    QCOMPARE(frm.findChild<QLineEdit*>(QStringLiteral("D12"))->text(), QStringLiteral("0.00"));
    QCOMPARE(frm.D(7)->text(), QStringLiteral("12.50"));
    QCOMPARE(frm.C(7, 1)->currentText(), QStringLiteral("不在列表里的客户"));
    QCOMPARE(frm.C(7, 2)->currentText(), QStringLiteral("0号柴油"));
    // With no mode key stored, C(7,3) opens empty instead of showing its first item.
    QCOMPARE(frm.C(7, 3)->currentText(), QString());
    QCOMPARE(frm.C(7, 4)->currentText(), QStringLiteral("进货"));
    QCOMPARE(frm.C(1, 1)->currentText(), QString());

    // Each lane panel says where its port stands; lane 7 reached its pseudo-terminal.
    auto portState = [&](int n) { return frm.findChild<QLabel*>(QStringLiteral("PortState%1").arg(n))->text(); };
    // These labels show lanes 7, 8 and 17 on COM9, COM10 and COM19. Lane 8's port path does not
    // exist, so its label reports that opening failed.
    QCOMPARE(portState(7), QStringLiteral("串口 COM9 已打开"));
    QVERIFY2(portState(8).startsWith(QStringLiteral("串口 COM10（")) && portState(8).contains(QStringLiteral("无法打开")),
             qPrintable(portState(8)));
    // Lane 17 depends on the extension flag, which is absent here, so its port is not opened at
    // all.
    QCOMPARE(portState(17), QStringLiteral("串口 COM19 未打开"));
    QVERIFY(frm.findChild<QPushButton*>(QStringLiteral("Start7"))->isEnabled());
    QVERIFY(!frm.findChild<QPushButton*>(QStringLiteral("Start17"))->isEnabled()); // no extension

    // The grid starts empty, one column has a fixed width, and the creation date column is hidden.
    QCOMPARE(frm.DBGrid1->model()->rowCount(), 0);
    QCOMPARE(frm.DBGrid1->columnWidth(GridColumn(frm.DBGrid1, QStringLiteral("客户名称"))), 180);
    QVERIFY(frm.DBGrid1->isColumnHidden(GridColumn(frm.DBGrid1, QStringLiteral("创建日期"))));
    QVERIFY2(app.script().messages.empty(), Said(app.script()));
}

void LaneConsoleTest::watchTestsStatusAtFifteenthTick_data()
{
    QTest::addColumn<QByteArray>("replyAtFifteenth");
    QTest::addColumn<int>("records");
    // A reply starting with ':' gives the status that records at the fifteenth tick; one starting
    // with '@' never records.
    QTest::newRow("3A: one record") << QByteArray(":12.6") << 1;
    QTest::newRow("other status: never") << QByteArray("@12.6") << 0;
}

void LaneConsoleTest::watchTestsStatusAtFifteenthTick()
{
    QFETCH(QByteArray, replyAtFifteenth);
    QFETCH(int, records);

    AppFixture app;
    ConsoleRig rig(app);
    rig.AddPair(7);
    rig.WriteOptionIni();
    MeterEnd meter;
    QVERIFY(meter.Open(rig.Pair(7).MeterSide()));
    TAAFrm frm(app.host());
    // The watch timer is stopped so that only Tick moves the counter.
    StopWatchTimers(frm); // the test drives the ticks
    LanePanel::ShowChoice(frm.C(7, 1), QStringLiteral("北京燃气公司"));

    // Seconds with a reading count, also when they do not follow one another.
    QVERIFY(Reply(meter, frm, 7, ":12.5", QStringLiteral("12.5")));
    // The first 7 ticks all see a reading.
    Tick(frm, 7, 7);
    // A bare ':' leaves E(7) at Null, so the next 5 ticks do not count.
    QVERIFY(Reply(meter, frm, 7, ":", QStringLiteral("Null")));
    Tick(frm, 7, 5);
    // Only ticks that see a reading add to the counter: 7 here, and 14 after the next 7.
    QCOMPARE(frm.WatchCounter(7), 7);
    QVERIFY(Reply(meter, frm, 7, ":12.5", QStringLiteral("12.5")));
    Tick(frm, 7, 7);
    // Fourteen counted seconds are not yet enough to record.
    QCOMPARE(rig.RecordCount(), 0);

    QVERIFY(Reply(meter, frm, 7, replyAtFifteenth, QStringLiteral("12.6")));
    // The timer is restarted before the fifteenth tick so the test can see whether recording stops
    // it. It stays active only when nothing was recorded.
    frm.WatchTimer(7)->start();
    Tick(frm, 7, 1);
    QCOMPARE(frm.WatchCounter(7), 15);
    QCOMPARE(rig.RecordCount(), records);
    QCOMPARE(frm.WatchTimer(7)->isActive(), records == 0);
    // When the loading is recorded, the total goes from 0.00 to 0.00 + 12.6 and is shown as 12.60.
    QCOMPARE(frm.D(7)->text(), records ? QStringLiteral("12.60") : QStringLiteral("0.00"));

    // Nothing more while the console stays open, whatever the meter says later.
    QVERIFY(Reply(meter, frm, 7, ":30", QStringLiteral("30")));
    // After its fifteenth tick the lane records nothing more while the console is open, even with
    // a new reading and 20 further ticks.
    Tick(frm, 7, 20);
    QCOMPARE(rig.RecordCount(), records);
    QVERIFY2(app.script().messages.empty(), Said(app.script()));
    // A loading recorded by the watch is stored for lane 7# with note 异常, operator admin, the last
    // reading as weight, and the customer chosen before the ticks.
    if (records) {
        Query q(app.dm().connectionName());
        q.setSql(QStringLiteral("select 管道号, 备注, 操作员, 重量, 客户名称 from Bd_付油记录"));
        q.open();
        QCOMPARE(q.text(QStringLiteral("管道号")), QStringLiteral("7#"));
        QCOMPARE(q.text(QStringLiteral("备注")), QStringLiteral("异常"));
        QCOMPARE(q.text(QStringLiteral("操作员")), QStringLiteral("admin"));
        QCOMPARE(q.value(QStringLiteral("重量")).toDouble(), 12.6);
        QCOMPARE(q.text(QStringLiteral("客户名称")), QStringLiteral("北京燃气公司"));
    }
}

void LaneConsoleTest::lookups_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<int>("box");          // 1 customer, 2 product, 3 mode
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");       // to the question, when one is asked
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("picker");      // the vocabulary picker is shown
    QTest::addColumn<bool>("adding");      // ... with its navigator for adding
    QTest::addColumn<QString>("chosen");   // what the picker returns
    QTest::addColumn<QString>("result");   // the box's text afterwards

    ForEachBackend([](Backend b, const QString& engine) {
        // Each row is named "case / engine". A pointer to the new row is returned so that every
        // case can be filled in with *row(...) <<.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(QStringLiteral("%1 / %2").arg(QString::fromUtf8(name), engine))); };
        *row("one row sets its name") << int(b) << 1 << "SH" << int(Answer::Ok) << false << false << false << QString()
                                      << "上海化工厂";
        *row("one row, product") << int(b) << 2 << "CY" << int(Answer::Ok) << false << false << false << QString()
                                 << "0号柴油";
        *row("several rows go through the picker") << int(b) << 3 << "DL " << int(Answer::Ok) << false << true << false
                                                   << "非定量" << "非定量";
        *row("no row, Cancel keeps the code") << int(b) << 1 << "XYZ" << int(Answer::Cancel) << true << false << false
                                              << QString() << "XYZ";
        *row("no row, OK opens the picker for adding") << int(b) << 1 << "XYZ" << int(Answer::Ok) << true << true << true
                                                       << "新客户" << "新客户";
        *row("not a code") << int(b) << 1 << "SH1" << int(Answer::Ok) << false << false << false << QString() << "SH1";
        *row("blank box") << int(b) << 2 << "  " << int(Answer::Ok) << false << false << false << QString() << "  ";
    });
}

void LaneConsoleTest::lookups()
{
    QFETCH(int, backend);
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(bool, asks);
    QFETCH(bool, picker);
    QFETCH(bool, adding);
    QFETCH(QString, chosen);
    QFETCH(QString, result);

    OPEN_APP_FIXTURE(app, backend);
    ConsoleRig rig(app);
    rig.WriteOptionIni();
    TAAFrm frm(app.host());
    // Every case uses the boxes of lane 4.
    QComboBox* combo = frm.C(4, box);
    combo->setEditText(typed);

    // The queued answer is used only if the console asks its question.
    app.script().answers.push_back(Answer(answer));
    struct Seen { QString statement, startCode; bool editing = false; };
    std::optional<Seen> seen;
    // Any dialog other than the vocabulary picker is rejected. The picker records what it was
    // given and returns the row's chosen text as its Result.
    app.script().modalHandlers.push_back([&](QDialog* dialog) {
        auto* p = qobject_cast<TCiHuiFrm*>(dialog);
        if (!p)
            return int(QDialog::Rejected);
        seen = Seen{p->Statement, p->StartCode, p->EditingAllowed};
        p->Result = chosen;
        return int(QDialog::Accepted);
    });
    // The exit handler of each box is called directly, so no focus change is needed.
    if (box == 1)
        frm.C11Exit(combo);
    else if (box == 2)
        frm.C12Exit(combo);
    else
        frm.C13Exit(combo);

    QCOMPARE(combo->currentText(), result);
    // Exactly one message is expected when the question is asked, and none otherwise.
    QCOMPARE(app.script().messages.size(), size_t(asks ? 1 : 0));
    if (asks) {
        const ScriptedUiServices::Message& m = app.script().messages.front();
        QCOMPARE(m.text, QStringLiteral("没有这个简码的词汇是否要新增加这个简码的词汇"));
        QCOMPARE(m.caption, QStringLiteral("提示！"));
        QCOMPARE(m.buttons, UiServices::Buttons::OkCancel);
        QCOMPARE(m.icon, UiServices::Icon::Information);
    }
    QCOMPARE(seen.has_value(), picker);
    if (picker) {
        // Boxes 1 to 3 map to LookupKind values 0 to 2, and the statement must match the one built
        // from the trimmed code for this backend's dialect.
        QCOMPARE(seen->statement, LookupStatement(LookupKind(box - 1), typed.trimmed(), app.dm().dialect()));
        QCOMPARE(seen->startCode, typed);
        QCOMPARE(seen->editing, adding);
    }
}

void LaneConsoleTest::lookupRunsOnLeavingTheBox()
{
    AppFixture app;
    ConsoleRig rig(app);
    rig.WriteOptionIni();
    TAAFrm frm(app.host());
    // Real focus changes need the window shown and active, not maximised or minimised.
    frm.setWindowState(Qt::WindowNoState);
    frm.show();
    QVERIFY(QTest::qWaitForWindowActive(&frm));

    frm.C(3, 1)->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(frm.C(3, 1)->hasFocus());
    QTest::keyClicks(frm.C(3, 1), QStringLiteral("SH"));
    // Leaving the customer box with Tab runs its lookup. The one matching row replaces SH, and
    // focus moves on to the product box.
    QTest::keyClick(frm.C(3, 1), Qt::Key_Tab);
    QTRY_COMPARE(frm.C(3, 1)->currentText(), QStringLiteral("上海化工厂"));
    QVERIFY(frm.C(3, 2)->hasFocus());

    // The direction box has no lookup.
    frm.C(3, 4)->setFocus(Qt::MouseFocusReason);
    frm.C(3, 4)->setEditText(QStringLiteral("XYZ"));
    frm.C(3, 3)->setFocus(Qt::TabFocusReason);
    // The 50 ms wait lets any queued focus handling run before the check that nothing happened.
    QTest::qWait(50);
    QCOMPARE(frm.C(3, 4)->currentText(), QStringLiteral("XYZ"));
    QVERIFY2(app.script().messages.empty(), Said(app.script()));
    frm.hide();
}

void LaneConsoleTest::recordLoading_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<bool>("stored");
    ForEachBackend([](Backend b, const QString& engine) {
        QTest::newRow(qPrintable(QStringLiteral("stored / ") + engine)) << int(b) << "北京燃气公司" << true;
        // Longer than the column's 50 characters: the database refuses the row.
        QTest::newRow(qPrintable(QStringLiteral("refused / ") + engine)) << int(b) << QString(60, QChar(u'客')) << false;
    });
}

void LaneConsoleTest::recordLoading()
{
    QFETCH(int, backend);
    QFETCH(QString, customer);
    QFETCH(bool, stored);

    OPEN_APP_FIXTURE(app, backend);
    ConsoleRig rig(app);
    // Lane 7 starts from a stored total of 100.25, so adding 12.5 gives 112.75.
    rig.WriteOptionIni(QString(), "[LeiJi]\r\n7#=100.25\r\n");
    // One older row for lane 3# already exists, so the record count starts at 1.
    Query::exec(app.dm().connectionName(),
                {QStringLiteral("insert into Bd_付油记录 (客户名称, 管道号, 备注) values ('上海化工厂', '3#', '正常')")});
    TAAFrm frm(app.host());
    StopWatchTimers(frm);
    LanePanel::ShowChoice(frm.C(7, 1), customer);
    // Index 1 of the product box is 92号汽油, as the stored row confirms. Index 0 of the direction
    // box is 出货.
    frm.C(7, 2)->setCurrentIndex(1);
    LanePanel::ShowChoice(frm.C(7, 3), QString());
    frm.C(7, 4)->setCurrentIndex(0);
    frm.E(7)->setText(QStringLiteral("12.5"));
    // The time window starts one second early and ends one second late, so the stored time can be
    // rounded to whole seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    // RecordLoading returns true even when the database refuses the row, because the loading stays
    // in the local journal.
    QVERIFY(frm.RecordLoading(QStringLiteral("7"), QStringLiteral("异常")));

    // A refused loading is not lost: it stays in the local journal with the reason
    // shown, and it counts in the lane total like a stored one.
    QCOMPARE(rig.RecordCount(), stored ? 2 : 1);
    // The total counts the loading whether the database stored it or refused it.
    QCOMPARE(frm.D(7)->text(), QStringLiteral("112.75"));
    QCOMPARE(frm.DBGrid1->model()->rowCount(), stored ? 2 : 1);
    // A refused loading waits in the keeper for lane 7, and the lane's waiting label becomes
    // visible.
    QCOMPARE(frm.Keeper()->Waiting(7), stored ? 0 : 1);
    QCOMPARE(frm.Lane(7)->WaitingLoadings()->isVisibleTo(&frm), !stored);
    if (!stored) {
        QCOMPARE(app.script().messages.size(), size_t(1));
        QVERIFY(app.script().messages.front().isError);
        QVERIFY(!frm.Keeper()->RefusalOf(7).isEmpty());
        // The error message includes the refusal text that the keeper holds for lane 7.
        QVERIFY2(app.script().messages.front().text.contains(frm.Keeper()->RefusalOf(7)), Said(app.script()));
        QCOMPARE(frm.Lane(7)->WaitingLoadings()->text(), QStringLiteral("待存 1 笔（拒收）"));
        QVERIFY(frm.WaitingTotal->isVisibleTo(&frm));
        return;
    }
    QVERIFY2(app.script().messages.empty(), Said(app.script()));
    QVERIFY(!frm.WaitingTotal->isVisibleTo(&frm));

    Query q(app.dm().connectionName());
    q.setSql(QStringLiteral("select * from Bd_付油记录 where 管道号 = '7#'"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.text(QStringLiteral("客户名称")), customer);
    QCOMPARE(q.text(QStringLiteral("品名")), QStringLiteral("92号汽油"));
    QCOMPARE(q.value(QStringLiteral("重量")).toDouble(), 12.5);
    QCOMPARE(q.text(QStringLiteral("模式")), QString());
    QCOMPARE(q.text(QStringLiteral("进出货")), QStringLiteral("出货"));
    QCOMPARE(q.text(QStringLiteral("操作员")), QStringLiteral("admin"));
    QCOMPARE(q.text(QStringLiteral("备注")), QStringLiteral("异常"));
    const QDateTime at = q.value(QStringLiteral("时间")).toDateTime();
    QVERIFY2(at >= before && at <= QDateTime::currentDateTime().addSecs(1), qPrintable(at.toString(Qt::ISODate)));

    // The new record heads the grid, shaded; the normal one is not.
    QCOMPARE(GridValue(frm.DBGrid1, 0, QStringLiteral("管道号")).toString(), QStringLiteral("7#"));
    // The weight is shown in the grid with two decimals, even though 12.5 was stored.
    QCOMPARE(GridValue(frm.DBGrid1, 0, QStringLiteral("重量")).toString(), QStringLiteral("12.50"));
    // Cells of the new abnormal record are shaded 196, 196, 255 in every checked column, while the
    // older normal row has no background at all.
    QCOMPARE(GridValue(frm.DBGrid1, 0, QStringLiteral("客户名称"), Qt::BackgroundRole).value<QColor>(), QColor(196, 196, 255));
    QCOMPARE(GridValue(frm.DBGrid1, 0, QStringLiteral("编号"), Qt::BackgroundRole).value<QColor>(), QColor(196, 196, 255));
    QVERIFY(!GridValue(frm.DBGrid1, 1, QStringLiteral("客户名称"), Qt::BackgroundRole).isValid());
}

void LaneConsoleTest::closeQuestionCancelKeepsRunning()
{
    AppFixture app;
    ConsoleRig rig(app);
    rig.AddPair(3);
    rig.WriteOptionIni();
    TAAFrm frm(app.host());
    QVERIFY(frm.Link()->Comm(3)->isOpen());

    // Cancel must leave the console running: the watch timer still runs, lane 3's port stays open,
    // and nothing is saved.
    app.script().answers = {Answer::Cancel};
    frm.reject();
    QCOMPARE(app.script().messages.size(), size_t(1));
    QCOMPARE(app.script().messages.front().text, QStringLiteral("您确实要退出吗？"));
    QCOMPARE(app.script().messages.front().caption, QStringLiteral("提示！"));
    QCOMPARE(app.script().messages.front().buttons, UiServices::Buttons::OkCancel);
    QVERIFY(frm.WatchTimer(3)->isActive());
    QVERIFY(frm.Link()->Comm(3)->isOpen());
    // WriteOptionIni wrote no LeiJi section, so its presence afterwards shows whether the close
    // saved the totals.
    QVERIFY(!IniFile(rig.OptionIniPath()).hasSection(QStringLiteral("LeiJi")));

    frm.reject(); // an empty answer queue gives OK
    QCOMPARE(app.script().messages.size(), size_t(2));
    QVERIFY(!frm.WatchTimer(3)->isActive());
    QVERIFY(!frm.Link()->Comm(3)->isOpen());
    // An accepted close stops the watch, closes the port and writes the totals.
    QVERIFY(IniFile(rig.OptionIniPath()).hasSection(QStringLiteral("LeiJi")));
}

void LaneConsoleTest::unwritableOptionIniKeepsConsoleOpen()
{
    AppFixture app;
    ConsoleRig rig(app);
    rig.WriteOptionIni();
    TAAFrm frm(app.host());
    // The value 5.00 for lane 2 is what the successful close must save later.
    frm.D(2)->setText(QStringLiteral("5.00"));
    // A directory where the file should be: the save fails.
    QVERIFY(QFile::remove(rig.OptionIniPath()));
    QVERIFY(QDir().mkdir(rig.OptionIniPath()));

    frm.reject();
    // The two messages are the close question and then the error from the failed save. The console
    // stays open, with its watch running.
    QCOMPARE(app.script().messages.size(), size_t(2));
    QVERIFY(app.script().messages.back().isError);
    QVERIFY(frm.WatchTimer(2)->isActive());

    // Once the directory is removed, the third message is the question again, and this time the
    // save succeeds and the console closes.
    QVERIFY(QDir().rmdir(rig.OptionIniPath()));
    frm.reject();
    QCOMPARE(app.script().messages.size(), size_t(3));
    QVERIFY(!frm.WatchTimer(2)->isActive());
    // The file is created afresh and holds the 2# total typed earlier.
    QCOMPARE(IniFile(rig.OptionIniPath()).readString(QStringLiteral("LeiJi"), QStringLiteral("2#")), QStringLiteral("5.00"));
}

void LaneConsoleTest::closingHonoursExtensionFlag_data()
{
    QTest::addColumn<QString>("flagAtOpening");
    QTest::addColumn<QString>("flagAtClosing");
    QTest::addColumn<bool>("lane17Opened");
    QTest::addColumn<bool>("lane17ClosedByClosing");
    QTest::newRow("absent") << QString() << QString() << false << false;
    QTest::newRow("0") << "0" << "0" << false << false;
    QTest::newRow("1") << "1" << "1" << true << true;
    QTest::newRow("1 at opening, 0 at closing") << "1" << "0" << true << false;
}

void LaneConsoleTest::closingHonoursExtensionFlag()
{
    QFETCH(QString, flagAtOpening);
    QFETCH(QString, flagAtClosing);
    QFETCH(bool, lane17Opened);
    QFETCH(bool, lane17ClosedByClosing);

    AppFixture app;
    ConsoleRig rig(app);
    rig.AddPair(3);
    rig.AddPair(17);
    // A null flag at opening writes no extension key, which is how the "absent" row differs from
    // "0".
    rig.WriteOptionIni(flagAtOpening);
    TAAFrm frm(app.host());
    QVERIFY(frm.Link()->Comm(3)->isOpen());
    QCOMPARE(frm.Link()->Comm(17)->isOpen(), lane17Opened);

    // The flag is reread when the console closes, so changing the file while the console is open
    // decides whether lane 17's port is closed.
    if (!flagAtClosing.isNull())
        rig.SetExtensionFlag(flagAtClosing);
    // Polling is started on lane 17 even where its port is not open, so the test can check that
    // closing stops every burst.
    frm.Link()->StartBurst(17);
    frm.reject();
    QVERIFY(!frm.Link()->Comm(3)->isOpen());
    QVERIFY(!frm.Link()->PollTimer(17)->isActive());
    // Lane 17 stays open only when it was opened at start and the flag was changed to 0 before
    // closing.
    QCOMPARE(frm.Link()->Comm(17)->isOpen(), lane17Opened && !lane17ClosedByClosing);
}

void LaneConsoleTest::choicesAndTotalsSurviveReopening()
{
    AppFixture app;
    ConsoleRig rig(app);
    // [5#] CheHao=定量 fills C(5,3) on opening, and the [Font] section must survive the saves.
    rig.WriteOptionIni(QString(), "[Font]\r\nSize=12\r\n[5#]\r\nCheHao=定量\r\n");
    {
        TAAFrm frm(app.host());
        QCOMPARE(frm.C(5, 3)->currentText(), QStringLiteral("定量"));
        LanePanel::ShowChoice(frm.C(5, 1), QStringLiteral("临时客户"));
        frm.C(5, 2)->setCurrentIndex(2);
        // An emptied box is stored as a key with an empty value.
        LanePanel::ShowChoice(frm.C(5, 3), QString()); // emptied: stored empty
        frm.C(5, 4)->setCurrentIndex(1);
        frm.D(5)->setText(QStringLiteral("8.75"));
        LanePanel::ShowChoice(frm.C(20, 1), QStringLiteral("上海化工厂"));
        frm.reject();
    }
    const IniFile ini(rig.OptionIniPath());
    QCOMPARE(ini.readString(QStringLiteral("LeiJi"), QStringLiteral("5#")), QStringLiteral("8.75"));
    QCOMPARE(ini.readString(QStringLiteral("LeiJi"), QStringLiteral("1#")), QStringLiteral("0.00"));
    QVERIFY(ini.hasKey(QStringLiteral("5#"), QStringLiteral("CheHao")));
    // Reading with the default "?" gives an empty string, which shows the key exists with an empty
    // value.
    QCOMPARE(ini.readString(QStringLiteral("5#"), QStringLiteral("CheHao"), QStringLiteral("?")), QString());
    // Lanes that were never touched, such as 19, still get their sections written.
    QVERIFY(ini.hasKey(QStringLiteral("19#"), QStringLiteral("JinChuHuo")));
    QCOMPARE(ini.readInteger(QStringLiteral("Font"), QStringLiteral("Size"), 0), 12);

    TAAFrm again(app.host());
    QCOMPARE(again.D(5)->text(), QStringLiteral("8.75"));
    QCOMPARE(again.C(5, 1)->currentText(), QStringLiteral("临时客户"));
    // Index 2 of the product box is 95号汽油, and it is restored on reopening.
    QCOMPARE(again.C(5, 2)->currentText(), QStringLiteral("95号汽油"));
    QCOMPARE(again.C(5, 3)->currentText(), QString());
    QCOMPARE(again.C(5, 4)->currentText(), QStringLiteral("进货"));
    QCOMPARE(again.C(20, 1)->currentText(), QStringLiteral("上海化工厂"));
    QCOMPARE(again.D(20)->text(), QStringLiteral("0.00"));
    // The only message is the first console's close question. The second console is never closed
    // here.
    QVERIFY(app.script().messages.size() == 1); // the one close question
}

void LaneConsoleTest::lane7AgainstSimulator()
{
    AppFixture app;
    ConsoleRig rig(app);
    rig.AddPair(7);
    rig.WriteOptionIni(QString(), "[LeiJi]\r\n7#=0.0\r\n");

    QProcess simulator;
    // The simulator's output goes straight to the test's console. Unlike the Simulator helper,
    // this start does not wait for the simulator to say it is listening.
    simulator.setProcessChannelMode(QProcess::ForwardedChannels);
    simulator.start(qEnvironmentVariable("TABULON_APPDIR") + QStringLiteral("/tools/tabulon-metersim"),
                    {rig.Pair(7).MeterSide(), QStringLiteral("--reply"), QStringLiteral(":1234.5"), QStringLiteral("--split"),
                     QStringLiteral("3"), QStringLiteral("--gap-ms"), QStringLiteral("20")});
    QVERIFY(simulator.waitForStarted(IoTimeoutMs));

    {
        TAAFrm frm(app.host());
        // A stored 0.0 is shown exactly as stored on opening, not reformatted.
        QCOMPARE(frm.D(7)->text(), QStringLiteral("0.0"));
        LanePanel::ShowChoice(frm.C(7, 1), QStringLiteral("北京燃气公司"));
        frm.C(7, 2)->setCurrentIndex(0);
        frm.C(7, 3)->setCurrentIndex(0);
        frm.C(7, 4)->setCurrentIndex(0);

        // Clicking Start starts the lane's poll timer, and the reading arrives in real time
        // through the pseudo-terminal.
        frm.findChild<QPushButton*>(QStringLiteral("Start7"))->click();
        QVERIFY(frm.Link()->PollTimer(7)->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(frm.E(7)->text(), QStringLiteral("1234.5"), IoTimeoutMs);
        // The reply ":1234.5" gives the lane the status code 3A.
        QCOMPARE(frm.Link()->LaneStatusCode(7), QStringLiteral("3A"));

        // The watch has been ticking meanwhile; its fifteenth second with a reading records.
        while (frm.WatchCounter(7) < TAAFrm::WatchRecordTick)
            frm.Timer1Timer(frm.WatchTimer(7));
        // The recording adds 1234.5 to 0.0, and the new total shows as 1234.50.
        QCOMPARE(rig.RecordCount(), 1);
        QCOMPARE(frm.D(7)->text(), QStringLiteral("1234.50"));
        QCOMPARE(GridValue(frm.DBGrid1, 0, QStringLiteral("管道号")).toString(), QStringLiteral("7#"));
        // A loading recorded by the watch carries the note 异常 and is shaded like the one in
        // recordLoading.
        QCOMPARE(GridValue(frm.DBGrid1, 0, QStringLiteral("备注")).toString(), QStringLiteral("异常"));
        QCOMPARE(GridValue(frm.DBGrid1, 0, QStringLiteral("客户名称")).toString(), QStringLiteral("北京燃气公司"));
        QCOMPARE(GridValue(frm.DBGrid1, 0, QStringLiteral("备注"), Qt::BackgroundRole).value<QColor>(), QColor(196, 196, 255));
        frm.reject();
        // Closing stops the lane's polling.
        QVERIFY(!frm.Link()->PollTimer(7)->isActive());
    }

    // A second console on the same files shows the saved total, the choices and the one stored
    // row.
    TAAFrm again(app.host());
    QCOMPARE(again.D(7)->text(), QStringLiteral("1234.50"));
    QCOMPARE(again.C(7, 1)->currentText(), QStringLiteral("北京燃气公司"));
    QCOMPARE(again.C(7, 2)->currentText(), QStringLiteral("0号柴油"));
    QCOMPARE(again.DBGrid1->model()->rowCount(), 1);
    QVERIFY(app.script().messages.size() == 1);

    simulator.terminate();
    simulator.waitForFinished(IoTimeoutMs);
}

void LaneConsoleTest::noisyMeterRecordsOnce_data()
{
    QTest::addColumn<QStringList>("noise");
    QTest::addColumn<bool>("dropsLines");
    // Polls 36 to 50 are the burst's last four seconds.
    QTest::newRow("stray byte before every reply in the last seconds of a burst")
        << QStringList{"--stray", "x", "--noise-from", "36"} << false;
    QTest::newRow("30 % of replies garbled")
        << QStringList{"--garble", "--noise-percent", "30", "--noise-from", "2", "--seed", "5"} << true;
}

void LaneConsoleTest::noisyMeterRecordsOnce()
{
    QFETCH(QStringList, noise);
    QFETCH(bool, dropsLines);

    AppFixture app;
    ConsoleRig rig(app);
    rig.AddPair(7);
    rig.WriteOptionIni();
    // The meter answers every poll with :500.00, with the row's noise options added after that.
    const Simulator simulator(rig, 7, QStringList{"--reply", ":500.00"} + noise);
    TAAFrm frm(app.host());
    StopWatchTimers(frm);
    // With the longest interval the real timer never fires but stays active, so LaneClock alone
    // sends the polls while the link still controls whether polling goes on.
    frm.Link()->PollTimer(7)->setInterval(std::numeric_limits<int>::max()); // LaneClock ticks it
    frm.findChild<QPushButton*>(QStringLiteral("Start7"))->click();

    // The reading stands from the first second on, so the fifteenth records it.
    LaneClock clock(frm, 7);
    // Fourteen seconds with a standing reading do not record. The fifteenth records once, and five
    // more seconds change nothing.
    QVERIFY(clock.RunSeconds(14));
    QCOMPARE(rig.RecordCount(), 0);
    QVERIFY(clock.RunSeconds(1));
    QCOMPARE(frm.WatchCounter(7), TAAFrm::WatchRecordTick);
    QCOMPARE(rig.RecordCount(), 1);
    QVERIFY(clock.RunSeconds(5));
    QCOMPARE(rig.RecordCount(), 1);
    // Recording ends the burst, so the poll timer is no longer active.
    QVERIFY(!frm.Link()->PollTimer(7)->isActive()); // the finished loading was not polled on

    Query q(app.dm().connectionName());
    q.setSql(QStringLiteral("select 管道号, 重量 from Bd_付油记录"));
    q.open();
    QCOMPARE(q.text(QStringLiteral("管道号")), QStringLiteral("7#"));
    QCOMPARE(q.value(QStringLiteral("重量")).toDouble(), 500.0);
    QCOMPARE(frm.D(7)->text(), QStringLiteral("500.00"));
    // Noise must not change the reading: E(7) ends on the simulator's 500.00, and the status code
    // is 3A.
    QCOMPARE(frm.E(7)->text(), QStringLiteral("500.00"));
    QCOMPARE(frm.Link()->LaneStatusCode(7), QStringLiteral("3A"));

    const int dropped = frm.Link()->DroppedLines(7);
    QCOMPARE(dropped > 0, dropsLines);
    QLabel* shown = frm.Lane(7)->DroppedLines();
    // The dropped-lines label stays hidden when no line was dropped. Otherwise it shows the link's
    // own count for lane 7.
    QCOMPARE(shown->isHidden(), !dropsLines);
    if (dropsLines)
        QCOMPARE(shown->text(), QStringLiteral("丢弃 %1 行").arg(dropped));
    QVERIFY2(app.script().messages.empty(), Said(app.script()));
}

void LaneConsoleTest::loadingLongerThanBurstRecordsOnce()
{
    // In real time: the burst's 14.4 s end while the 20 s loading still runs.
    AppFixture app;
    ConsoleRig rig(app);
    rig.AddPair(7);
    rig.WriteOptionIni();
    // The simulator runs a 400 loading at a rate of 20, and the clock is real, so the watch keeps
    // its own timer.
    const Simulator simulator(rig, 7, {"--loading", "400", "--rate", "20"});
    TAAFrm frm(app.host());
    frm.findChild<QPushButton*>(QStringLiteral("Start7"))->click();

    // The watch stops its timer when it records.
    QVERIFY(QTest::qWaitFor([&] { return !frm.WatchTimer(7)->isActive(); }, 40000));
    QCOMPARE(rig.RecordCount(), 1);
    // More replies than one burst holds shows that polling went on after the first burst.
    QVERIFY(frm.Link()->RepliesTaken(7) > MeterLink::BurstLength);
    Query q(app.dm().connectionName());
    q.setSql(QStringLiteral("select 管道号, 重量 from Bd_付油记录"));
    q.open();
    QCOMPARE(q.text(QStringLiteral("管道号")), QStringLiteral("7#"));
    QCOMPARE(q.value(QStringLiteral("重量")).toDouble(), 400.0);
    QCOMPARE(frm.D(7)->text(), QStringLiteral("400.00"));
    QCOMPARE(frm.E(7)->text(), QStringLiteral("400.00"));

    // Once recorded, the lane's watch is done.
    Tick(frm, 7, 20);
    // Twenty further ticks after recording add no row.
    QCOMPARE(rig.RecordCount(), 1);
    QVERIFY2(app.script().messages.empty(), Said(app.script()));
    frm.reject();
}

void LaneConsoleTest::loadingsSurviveServerRestart()
{
    // A PostgreSQL server of this test's own, stopped and started under the running
    // console while simulated meters on four lanes deliver one loading each.
    PgServer server;
    // Without a server of its own, this test is skipped instead of failing.
    if (!server.start())
        QSKIP(qPrintable(server.skipReason()));
    OPEN_APP_FIXTURE(app, int(Backend::Postgres));
    ConsoleRig rig(app);
    const QList<int> lanes{1, 2, 3, 4};
    for (int n : lanes)
        rig.AddPair(n);
    rig.WriteOptionIni();
    std::vector<std::unique_ptr<Simulator>> meters;
    // Lane n's meter first reports n.00 for the loading in progress and then n*100.25 as the end,
    // so lane 2 ends on 200.25.
    for (int n : lanes) // a loading in progress, then its end with the final quantity
        meters.push_back(std::make_unique<Simulator>(
            rig, n, QStringList{"--reply", QStringLiteral("<%1.00").arg(n), "--reply", QStringLiteral(":%1.25").arg(100 * n)}));
    TAAFrm frm(app.host());
    StopWatchTimers(frm);
    // The keeper checks for the database every 200 ms, so the return of the server is noticed
    // quickly.
    frm.Keeper()->SetProbeInterval(200);
    auto load = [&](int n) {
        // As in noisyMeterRecordsOnce, the real poll timer is made inert so the lane's clock
        // drives every poll.
        frm.Link()->PollTimer(n)->setInterval(std::numeric_limits<int>::max()); // the lane's clock ticks it
        frm.findChild<QPushButton*>(QStringLiteral("Start%1").arg(n))->click();
        LaneClock clock(frm, n);
        // load succeeds only if every poll was answered within WatchRecordTick + 1 seconds and the
        // watch then stopped, which means the loading was recorded.
        return clock.RunSeconds(TAAFrm::WatchRecordTick + 1) && !frm.WatchTimer(n)->isActive();
    };

    QVERIFY(load(1));
    QCOMPARE(rig.RecordCount(), 1);
    // With the server up, lane 1's loading is stored at once and nothing waits.
    QCOMPARE(frm.Keeper()->Waiting(), 0);

    // The server goes away: the loadings are kept in the journal and counted, nothing is lost.
    QVERIFY2(server.stop(), qPrintable(server.skipReason()));
    // With the server stopped, lanes 2 and 3 still record: they wait in the journal, and their
    // totals still go up, to 200.25 and 300.25.
    QVERIFY(load(2));
    QVERIFY(load(3));
    QCOMPARE(frm.Keeper()->Waiting(), 2);
    QVERIFY(frm.Keeper()->DatabaseAway());
    QCOMPARE(frm.D(2)->text(), QStringLiteral("200.25"));
    QCOMPARE(frm.D(3)->text(), QStringLiteral("300.25"));
    // The waiting labels appear only on lanes with kept loadings, and the total label counts both
    // of them.
    QCOMPARE(frm.Lane(2)->WaitingLoadings()->text(), QStringLiteral("待存 1 笔"));
    QVERIFY(frm.Lane(3)->WaitingLoadings()->isVisibleTo(&frm));
    QVERIFY(!frm.Lane(1)->WaitingLoadings()->isVisibleTo(&frm));
    QVERIFY(frm.WaitingTotal->isVisibleTo(&frm));
    QVERIFY2(frm.WaitingTotal->text().contains(QStringLiteral("本机暂存 2 笔")), qPrintable(frm.WaitingTotal->text()));
    // Unlike a refused row, an unreachable database shows no message.
    QVERIFY2(app.script().messages.empty(), Said(app.script()));

    // Back again: the background check finds it, and the waiting loadings are stored in order.
    QVERIFY2(server.resume(), qPrintable(server.skipReason()));
    // After the server resumes, the background check stores both waiting loadings within 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(frm.Keeper()->Waiting(), 0, 30000);
    QVERIFY(!frm.WaitingTotal->isVisibleTo(&frm));
    QVERIFY(load(4));

    Query q(app.dm().connectionName());
    // Ordering by 编号 shows that the kept loadings were stored between lane 1's and lane 4's, in
    // the order they were recorded.
    q.setSql(QStringLiteral("select 管道号, 重量 from Bd_付油记录 order by 编号"));
    q.open();
    QStringList stored;
    // Each row becomes "lane=weight" with two decimals, so the weights compare as text whatever
    // number type the backend returns.
    for (q.first(); !q.eof(); q.next())
        stored << q.text(0) + QLatin1Char('=') + QString::number(q.value(1).toDouble(), 'f', 2);
    QCOMPARE(stored, (QStringList{"1#=100.25", "2#=200.25", "3#=300.25", "4#=400.25"}));
    // Four key rows for four loadings show that no loading was stored twice when the journal was
    // replayed.
    QCOMPARE(app.db().count(QStringLiteral("Bd_") + DeliveredDatabase::loadingKeysTable()), 4);
    QCOMPARE(frm.DBGrid1->model()->rowCount(), 4);
    QVERIFY2(app.script().messages.empty(), Said(app.script()));
    frm.reject();
}

QTEST_MAIN(LaneConsoleTest)
#include "tst_lane_console.moc"
