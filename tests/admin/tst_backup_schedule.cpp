// The daily backup inside the program: before the timed power-off, and a
// failed run shown once at the next start.
#include "admin/BackupFailureNotice.h"
#include "admin/backup/ScheduledBackup.h"
#include "app/TDM.h"
#include "mainwin/Shutdown.h"
#include "mainwin/TMainForm.h"
#include "platform/IniFile.h"
#include "platform/desktop/PowerService.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Notes which backups the folder held when the computer was asked to power off.
class WatchingPowerService : public PowerService {
public:
    // Registers itself as the global power service for as long as it lives, and the destructor
    // unregisters it. The watcher must therefore outlive every tick that might power off.
    explicit WatchingPowerService(const QString& folder) : m_folder(folder) { PowerService::setInstance(this); }
    ~WatchingPowerService() override { PowerService::setInstance(nullptr); }
    bool powerOff() override
    {
        // The folder listing is taken at the moment of the power-off call. It proves that the
        // backup file existed before the machine was asked to go off, not merely afterwards.
        backupsAtPowerOff = QDir(m_folder).entryList({QStringLiteral("tabulon-*.bak")}, QDir::Files);
        ++calls;
        // Reports success, so the caller carries on as if the machine were going down.
        return true;
    }
    int calls = 0;
    QStringList backupsAtPowerOff;

private:
    QString m_folder;
};

// Stores a schedule (enabled flag, 02:00, folder, 7) and flushes it. The 02:00 is never reached
// here, because the backups run from the tick or from run() directly.
void setSchedule(AppFixture& app, bool on, const QString& folder)
{
    IniFile ini(app.dm().appFile(QStringLiteral("\\Option.ini")));
    ScheduledBackup::write(ini, {on, QTime(2, 0), folder, 7});
    // QVERIFY inside a helper returns only from the helper on failure. The calling test records
    // the failure but keeps running.
    QVERIFY(ini.flush());
}

} // namespace

class TestBackupSchedule : public QObject {
    Q_OBJECT

private slots:
    // A backup is expected only when the schedule is on and the exit is confirmed. A cancelled
    // exit gives no power-off and no backup. An unscheduled exit powers off without a backup.
    void backupBeforeTheTimedPowerOff_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("backups");
        QTest::newRow("scheduled, exit confirmed") << true << int(UiServices::Answer::Ok) << 1;
        QTest::newRow("scheduled, exit cancelled") << true << int(UiServices::Answer::Cancel) << 0;
        QTest::newRow("not scheduled") << false << int(UiServices::Answer::Ok) << 0;
    }
    void backupBeforeTheTimedPowerOff()
    {
        QFETCH(bool, scheduled);
        QFETCH(int, answer);
        QFETCH(int, backups);
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        QTemporaryDir folder;
        setSchedule(app, scheduled, folder.path());
        WatchingPowerService power(folder.path());
        TMainForm* form = app.mainForm();
        // Timed shutdown is set to 18:00, and the tick below passes exactly that time so the
        // shutdown is due.
        form->ShutdownEnabled = true;
        form->ShutdownTime = QTime(18, 0, 0);
        form->show();
        // The queued answer is the one the shutdown question receives. Ok lets it go on to the
        // power-off; Cancel stops it.
        app.script().answers.push_back(UiServices::Answer(answer));

        TimedShutdown::tick(*form, QTime(18, 0, 0));
        QCOMPARE(power.calls, answer == int(UiServices::Answer::Ok) ? 1 : 0);
        // The backup was written and checked before the computer was asked to go off.
        QCOMPARE(power.backupsAtPowerOff.size(), backups);
        // The same count of backups shows in the folder at power-off, in the log, and in the
        // last-run record kept under the app folder.
        QCOMPARE(app.logRows(QStringLiteral("数据备份")), backups);
        QCOMPARE(ScheduledBackup::lastRun(app.appDir()).ok, backups == 1);
    }

    void failedBackupShowsOnceAtTheNextStart()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        QTemporaryDir dir;
        // A plain file named "file" is created, and the backup folder is set beneath it. No folder
        // can be made below a file, so the run must fail.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setSchedule(app, true, blocker.fileName() + QStringLiteral("/below"));
        const ScheduledBackup::Result r = ScheduledBackup::run(app.dm(), QStringLiteral("admin"));
        QVERIFY(!r.ok);
        // Cleared so the count below holds only what ShowBackupFailure adds.
        app.script().messages.clear();

        ShowBackupFailure(app.host());
        QCOMPARE(app.script().messages.size(), size_t(1));
        const ScriptedUiServices::Message& m = app.script().messages.front();
        QVERIFY2(m.text.startsWith(QStringLiteral("上次定时备份没有成功！")), qPrintable(m.text));
        // The notice carries the run's own error text after the fixed opening sentence.
        QVERIFY(m.text.contains(r.error));
        QCOMPARE(m.caption, QStringLiteral("警告"));
        QCOMPARE(m.icon, UiServices::Icon::Warning);

        // Shown once; a later good run has nothing to show.
        ShowBackupFailure(app.host());
        QCOMPARE(app.script().messages.size(), size_t(1));
        // A good run into a real folder replaces the failed record, so the next start again has
        // nothing to show.
        setSchedule(app, true, dir.path());
        QVERIFY(ScheduledBackup::run(app.dm(), QStringLiteral("admin")).ok);
        ShowBackupFailure(app.host());
        QCOMPARE(app.script().messages.size(), size_t(1));
    }
};

QTEST_MAIN(TestBackupSchedule)
#include "tst_backup_schedule.moc"
