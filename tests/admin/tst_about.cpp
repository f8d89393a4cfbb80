// The about box: its memory lines, title, fade-in, links and closing click.
#include "admin/TAboutFrm.h"
#include "app/TDM.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "platform/desktop/MemoryStatus.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>

// Runs the about box through its static text formatters, the meminfo reader it draws its figures
// from, and a live window with a recording shell in place of the real one.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a total in KB and a load percent with the two lines they must give. The total
    // gets a comma every three digits, so 16318976 becomes "16,318,976" and 999 stays "999". The
    // load is printed as it is, with 0 and 100 as the ends.
    void memoryLineFormats_data()
    {
        QTest::addColumn<qint64>("totalKb");
        QTest::addColumn<int>("load");
        QTest::addColumn<QString>("memoryLine");
        QTest::addColumn<QString>("loadLine");
        QTest::newRow("2 GB") << qint64(2096620) << 45 << QStringLiteral("可用内存为:2,096,620 KB")
                              << QStringLiteral("系统资源为:45 %可用");
        QTest::newRow("16 GB") << qint64(16318976) << 7 << QStringLiteral("可用内存为:16,318,976 KB")
                               << QStringLiteral("系统资源为:7 %可用");
        QTest::newRow("three digits") << qint64(999) << 100 << QStringLiteral("可用内存为:999 KB")
                                      << QStringLiteral("系统资源为:100 %可用");
        QTest::newRow("thousand") << qint64(1000) << 0 << QStringLiteral("可用内存为:1,000 KB")
                                  << QStringLiteral("系统资源为:0 %可用");
        // A total of zero counts as nothing read: the digits are left out altogether, which leaves
        // "可用内存为: KB" and not "0 KB".
        QTest::newRow("nothing read") << qint64(0) << 0 << QStringLiteral("可用内存为: KB")
                                      << QStringLiteral("系统资源为:0 %可用");
    }
    // Both formatters are static and take plain numbers, so no window or fixture is needed to
    // check every row.
    void memoryLineFormats()
    {
        QFETCH(qint64, totalKb);
        QFETCH(int, load);
        QFETCH(QString, memoryLine);
        QFETCH(QString, loadLine);
        QCOMPARE(TAboutFrm::memoryText(totalKb), memoryLine);
        QCOMPARE(TAboutFrm::loadText(load), loadLine);
    }

    // The expected loads follow from the figures. With MemAvailable, 1153141 of 2096620 is exactly
    // 55 % available, so the load is 45. Without it, 75 comes from MemFree alone: 250 of 1000 free
    // is 25 %, and the 10 kB of Buffers are not counted, since counting them would give 74.
    void meminfoIsRead_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("load");
        QTest::newRow("with MemAvailable")
            << QByteArray("MemTotal:        2096620 kB\nMemFree:          100000 kB\nMemAvailable:    1153141 kB\n")
            << qint64(2096620) << 45;
        QTest::newRow("old kernel") << QByteArray("MemTotal:  1000 kB\nMemFree:  250 kB\nBuffers:  10 kB\n")
                                    << qint64(1000) << 75;
    }
    // Writes the sample to a temporary file and reads it back by name, then checks that a path
    // that cannot be opened gives a status whose ok is false.
    void meminfoIsRead()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(qint64, total);
        QFETCH(int, load);
        QTemporaryFile f;
        QVERIFY(f.open());
        f.write(meminfo);
        // Closed before the read so the bytes are on disk when MemoryStatus opens the file by its
        // name.
        f.close();
        const MemoryStatus s = MemoryStatus::read(f.fileName());
        QVERIFY(s.ok);
        QCOMPARE(s.totalKb, total);
        QCOMPARE(s.loadPercent(), load);
        QVERIFY(!MemoryStatus::read(QStringLiteral("/nonexistent/meminfo")).ok);
    }

    // Builds a real about box over the SQLite fixture and checks its labels, size, fade-in, link
    // clicks and closing click in turn.
    void aboutBox()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        {
            // The block ends the IniFile before the about box is constructed, so the title written
            // here is in place when the box reads it for Label1.
            IniFile ini(app.dm().appFile(QStringLiteral("\\Option.ini")));
            ini.writeString(QStringLiteral("标题"), QStringLiteral("标题"), QStringLiteral("油库管理系统"));
        }
        // The recording shell collects the link clicks instead of starting a mail program or
        // browser. It is unset at 108 because it lives on this stack frame.
        RecordingShell shell;
        Shell::setInstance(&shell);
        TAboutFrm about(app.host());
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("油库管理系统"));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("C/S（服务器/客户端）网络结构"));
        QVERIFY(about.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(about.size(), QSize(600, 438));
        // This machine's figures in the two formats.
        const MemoryStatus memory = MemoryStatus::read();
        // Label8 must match this machine's own total in the shared format. Label10's load changes
        // from moment to moment, so only its shape is checked: one to three digits.
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("Label8"))->text(), TAboutFrm::memoryText(memory.totalKb));
        QVERIFY(QRegularExpression(QStringLiteral("^系统资源为:\\d{1,3} %可用$"))
                    .match(about.findChild<QLabel*>(QStringLiteral("Label10"))->text())
                    .hasMatch());

        // Fades in from nothing in steps of 5 and stops at 250.
        about.show();
        // Right after show() the window is fully transparent, fading, and already has its shaped
        // mask.
        QCOMPARE(about.opacityLevel(), 0);
        QVERIFY(about.isFading());
        QVERIFY(!about.mask().isEmpty());
        // Each tick is called directly instead of waiting for a real timer. Fifty steps of 5 reach
        // 250, after which fading stops.
        for (int i = 0; i < 50; ++i)
            about.Timer1Timer();
        QCOMPARE(about.opacityLevel(), 250);
        QVERIFY(!about.isFading());

        // The mail line goes to the mail program; the window stays.
        QTest::mouseClick(about.findChild<QLabel*>(QStringLiteral("Label5")), Qt::LeftButton);
        QTest::mouseClick(about.findChild<QLabel*>(QStringLiteral("Label11")), Qt::LeftButton);
        Shell::setInstance(nullptr);
        // Two calls in click order. The first is opened as a document with a mailto: address, and
        // the second is the web address.
        QCOMPARE(shell.calls.size(), size_t(2));
        QVERIFY(shell.calls[0].document);
        QCOMPARE(shell.calls[0].program, QStringLiteral("mailto:") + TDM::supportEmail());
        QCOMPARE(shell.calls[1].program, QStringLiteral("http://www.tabulon.example.com"));
        QVERIFY(about.isVisible());

        // A click on the window closes it, also during the fade-in.
        TAboutFrm fading(app.host());
        fading.show();
        QVERIFY(fading.isFading());
        // The point (300, 420) lies inside the 600 × 438 window, near its bottom edge. The click
        // lands while the fade has just started.
        QTest::mouseClick(&fading, Qt::LeftButton, {}, QPoint(300, 420));
        QVERIFY(!fading.isVisible());
        // Closing also stops the fade, so no later tick acts on a hidden window.
        QVERIFY(!fading.isFading());
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
