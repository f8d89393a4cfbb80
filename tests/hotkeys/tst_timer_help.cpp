// The main window's one-second timer with the daily power-off, and "帮助".
#include "app/TDM.h"
#include "mainwin/Shutdown.h"
#include "mainwin/TMainForm.h"
#include "platform/Shell.h"
#include "platform/desktop/PowerService.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

// Each case opens its own fixture, so no main window or queued answer carries over between cases.
class TestTimerHelp : public QObject {
    Q_OBJECT

private slots:
    // The power-off time is 18:00:00. Only a tick at exactly that second asks, so 17:59:59 and
    // 18:00:01 show no question and no power-off.
    void powerOffAtTheSetSecond_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("powerOffs");
        const int ok = int(UiServices::Answer::Ok);
        const int cancel = int(UiServices::Answer::Cancel);
        QTest::newRow("a second before") << true << QTime(17, 59, 59) << ok << false << 0;
        QTest::newRow("at the second, exit confirmed") << true << QTime(18, 0, 0) << ok << true << 1;
        QTest::newRow("at the second, Cancel") << true << QTime(18, 0, 0) << cancel << true << 0;
        QTest::newRow("a second late") << true << QTime(18, 0, 1) << ok << false << 0;
        QTest::newRow("switched off") << false << QTime(18, 0, 0) << ok << false << 0;
    }
    void powerOffAtTheSetSecond()
    {
        QFETCH(bool, enabled);
        QFETCH(QTime, now);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, powerOffs);
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        RecordingPowerService power;
        TMainForm* form = app.mainForm();
        form->ShutdownEnabled = enabled;
        form->ShutdownTime = QTime(18, 0, 0);
        form->show();
        // The answer is queued before the tick, because the question is asked and answered inside
        // tick.
        app.script().answers.push_back(UiServices::Answer(answer));
        const size_t before = app.script().messages.size();

        // The time is passed in instead of read from the clock, so the exact second can be tested
        // without waiting for the timer.
        TimedShutdown::tick(*form, now);
        // "asked" is true only when tick added a message.
        QCOMPARE(app.script().messages.size() > before, asked);
        if (asked) {
            QCOMPARE(app.script().last()->text, QStringLiteral("您确实要退出本系统吗？"));
            QCOMPARE(app.script().last()->caption, QStringLiteral("提示！"));
        }
        QCOMPARE(power.powerOffCalls, powerOffs);
        // Powered off only after the window really closed (and logged "退出").
        QCOMPARE(form->isVisible(), powerOffs == 0);
        QCOMPARE(app.logRows(QStringLiteral("退出")), powerOffs);
    }

    void timerKeepsTheSlogan()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        RecordingPowerService power;
        auto* marquee = app.mainForm()->findChild<QLabel*>(QStringLiteral("RzMarqueeStatus1"));
        QVERIFY(marquee);
        // The slogan is cleared so the check below proves that one timer tick writes it back.
        marquee->setText(QString());
        app.mainForm()->ShutdownEnabled = false;
        app.mainForm()->Timer1Timer();
        QCOMPARE(marquee->text(), QStringLiteral("真诚 共赢 创新 精业"));
        QCOMPARE(power.powerOffCalls, 0);
    }

    void helpOpensTheDocumentBesideTheProgram()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        RecordingShell shell;
        // The recording shell replaces the real one for this case. It is unset before the later
        // checks, so no return from a failed compare leaves it installed.
        Shell::setInstance(&shell);
        QToolButton* help = app.mainForm()->toolButton(QStringLiteral("HelpBtn1"));

        help->click();
        QCOMPARE(app.script().last()->text, QStringLiteral("缺少“帮助文件.pdf”文件！"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QVERIFY(shell.calls.empty());

        // appFile maps this backslash name into the program's directory. That is where the help
        // button looks.
        const QString document = app.dm().appFile(QStringLiteral("\\帮助文件.pdf"));
        QFile f(document);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Any content will do. The button only needs the file to exist, and the shell call is
        // recorded, not run.
        f.write("%PDF-1.4\n");
        f.close();
        const size_t messages = app.script().messages.size();
        help->click();
        Shell::setInstance(nullptr);
        // With the file present, no new message appears and exactly one shell call opens the
        // document by its full path.
        QCOMPARE(app.script().messages.size(), messages);
        QCOMPARE(shell.calls.size(), size_t(1));
        QVERIFY(shell.calls[0].document);
        QCOMPARE(shell.calls[0].program, document);
    }

    void theBuildDeliversAChineseHelpDocument()
    {
        // TABULON_APPDIR names the built program's directory. pdftotext writes the extracted text
        // to standard output, given as "-".
        const QString document = QString::fromLocal8Bit(qgetenv("TABULON_APPDIR")) + QStringLiteral("/帮助文件.pdf");
        QVERIFY2(QFile::exists(document), qPrintable(document));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed (package poppler-utils)");
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {document, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(content.contains(QStringLiteral("快捷键")) && content.contains(QStringLiteral("备份数据库")),
                 qPrintable(content.left(200)));
    }
};

QTEST_MAIN(TestTimerHelp)
#include "tst_timer_help.moc"
