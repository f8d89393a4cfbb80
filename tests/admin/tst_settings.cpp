// The system settings dialog: its defaults, the choosers, 确定 and 取消, the closing question,
// the written file and the autostart entry.
#include "admin/BackupSchedule.h"
#include "admin/TBackupUserFrm.h"
#include "admin/TSetSysFrm.h"
#include "app/look/CommonLook.h"
#include "admin/backup/ScheduledBackup.h"
#include "db/PasswordPolicy.h"
#include "app/TDM.h"
#include "mainwin/MainSettings.h"
#include "mainwin/TMainForm.h"
#include "platform/IniFile.h"
#include "platform/desktop/AutoStartEntry.h"
#include "platform/desktop/UserTimer.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

namespace {
// Looks up a child widget by its object name given as Latin-1 text, and returns null when there is
// none.
template <typename T>
T* child(QWidget& w, const char* name)
{
    return w.findChild<T*>(QString::fromLatin1(name));
}
} // namespace

// Exercises the settings dialog against the fixture. XDG_CONFIG_HOME points into a temporary
// folder, and systemctl is replaced by a recorder for each test.
class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir config;   // XDG_CONFIG_HOME for the autostart entry

    QString optionIni(AppFixture& app) { return app.dm().appFile(QStringLiteral("\\Option.ini")); }

    // What the dialog asked of systemctl --user; the answer it gets.
    QList<QStringList> systemctlCalls;
    // Left empty, the recorded systemctl succeeds. When set, each call fails and hands back this
    // text as its error.
    QString systemctlRefusal;

    // Sets the daily backup in the dialog.
    void setBackup(TSetSysFrm& dlg, bool on, const QString& folder)
    {
        // Besides the flag and the folder, the time is always set to 03:30 and the kept days to 5,
        // which the later reads check.
        child<QCheckBox>(dlg, "CB4")->setChecked(on);
        child<QTimeEdit>(dlg, "TP2")->setTime(QTime(3, 30, 0));
        child<QLineEdit>(dlg, "Edit7")->setText(folder);
        child<QSpinBox>(dlg, "SpinEdit1")->setValue(5);
    }

    // Answers the question for the backup's user with this password (Cancel when null).
    void answerBackupUser(AppFixture& app, const QString& password)
    {
        // Answers the next modal dialog. Any dialog other than the backup-user question is
        // rejected. A null password cancels, while an empty but non-null one such as QString("")
        // is entered and accepted.
        app.script().modalHandlers.push_back([password](QDialog* dialog) {
            auto* ask = qobject_cast<TBackupUserFrm*>(dialog);
            if (!ask || password.isNull())
                return int(QDialog::Rejected);
            ask->Edit2->setText(password);
            return int(QDialog::Accepted);
        });
    }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // An unreadable file gives an empty array, so a comparison against the expected contents
        // fails instead of the test stopping.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Runs before every test. It points the config folder at the temporary one, removes the
    // autostart entry, the credentials file and the unit folder left by an earlier test, and
    // installs the recording systemctl.
    void init()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        AutoStartEntry::remove();
        QFile::remove(BackupSchedule::credentialsFile());
        QDir(UserTimer::unitDirectory()).removeRecursively();
        systemctlCalls.clear();
        systemctlRefusal.clear();
        // Every call is recorded, even a refused one, so a test can check the calls made before a
        // failure.
        UserTimer::setSystemctl([this](const QStringList& arguments, QString* error) {
            systemctlCalls << arguments;
            if (!systemctlRefusal.isEmpty() && error)
                *error = systemctlRefusal;
            return systemctlRefusal.isEmpty();
        });
    }

    // Removes the recorder after each test, so no callback holding this object's pointer stays
    // installed.
    void cleanup() { UserTimer::setSystemctl({}); }

    void defaultsOnAFreshInstallation()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        // No Option.ini exists yet, so every value below is a built-in default.
        QVERIFY(!QFile::exists(optionIni(app)));
        TSetSysFrm dlg(app.host());
        QCOMPARE(child<QLineEdit>(dlg, "LabeledEdit1")->text(), QStringLiteral("Tabulon平台"));
        const QFont font = child<QLineEdit>(dlg, "Edit3")->font();
        QCOMPARE(font.family(), QStringLiteral("仿宋_GB2312"));
        QCOMPARE(font.pointSize(), 9);
        QVERIFY(font.bold());
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->text(), QStringLiteral("示范字体"));
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->property("winColor").toInt(), 0);
        // Colours are compared as the integers colorOf returns, not as QColor values.
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit2")), 15513994);
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit4")), 15513994);
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit5")), 16777215);
        QCOMPARE(child<QLineEdit>(dlg, "Edit1")->text(), app.appDir() + QStringLiteral("/Picture/image1.jpg"));
        QCOMPARE(child<QLineEdit>(dlg, "Edit6")->text(), QStringLiteral("300"));
        QVERIFY(!child<QCheckBox>(dlg, "CB1")->isChecked());
        QVERIFY(!child<QCheckBox>(dlg, "CB2")->isChecked());
        QVERIFY(!child<QCheckBox>(dlg, "CB3")->isChecked());
        QVERIFY(!child<QCheckBox>(dlg, "CB5")->isChecked());   // hot keys only while the program has the focus
        // TP1 starts at the current time. Five seconds of slack covers the time spent building the
        // dialog.
        QVERIFY(qAbs(child<QTimeEdit>(dlg, "TP1")->time().secsTo(QTime::currentTime())) < 5);
        QCOMPARE(child<QCheckBox>(dlg, "CB1")->text(), QStringLiteral("开机自动运行"));
        QCOMPARE(child<QCheckBox>(dlg, "CB2")->text(), QStringLiteral("定时关机时间"));
        QCOMPARE(child<QCheckBox>(dlg, "CB3")->text(), QStringLiteral("不使用背景图片，使用背景颜色。"));
    }

    void choosersSetTheirControls()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TSetSysFrm dlg(app.host());
        auto& script = app.script();
        // Picture: the chosen file's path; a cancelled chooser changes nothing.
        script.fileNames = {QStringLiteral("/srv/pictures/海.jpg"), QString()};
        QTest::mouseClick(child<QLineEdit>(dlg, "Edit1"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(dlg, "Edit1")->text(), QStringLiteral("/srv/pictures/海.jpg"));
        QVERIFY(script.fileDialogFilters.last().startsWith(QStringLiteral("All (*.gif *.jpg *.jpeg *.bmp *.ico *.emf *.wmf)")));
        QTest::mouseClick(child<QLineEdit>(dlg, "Edit1"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(dlg, "Edit1")->text(), QStringLiteral("/srv/pictures/海.jpg"));
        // Colours: each edit takes its chosen colour.
        script.colors = {QColor(0x11, 0x22, 0x33), QColor(0x44, 0x55, 0x66), std::nullopt};
        QTest::mouseClick(child<QLineEdit>(dlg, "Edit2"), Qt::LeftButton);
        QTest::mouseClick(child<QLineEdit>(dlg, "Edit4"), Qt::LeftButton);
        QTest::mouseClick(child<QLineEdit>(dlg, "Edit5"), Qt::LeftButton);
        // colorOf puts red in the low byte: QColor(0x11, 0x22, 0x33) becomes 0x332211, and pure
        // red at 691 becomes 0x0000FF.
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit2")), 0x332211);
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit4")), 0x665544);
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit5")), 16777215);
        // Font: the sample takes the font (always bold), then its colour.
        QFont chosen(QStringLiteral("WenQuanYi Micro Hei"));
        chosen.setPointSize(14);
        script.fonts = {chosen};
        script.colors = {QColor(Qt::red)};
        // One click asks for a font and then a colour, in that order, so both queues are filled
        // beforehand.
        QTest::mouseClick(child<QLineEdit>(dlg, "Edit3"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->font().family(), QStringLiteral("WenQuanYi Micro Hei"));
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->font().pointSize(), 14);
        QVERIFY(child<QLineEdit>(dlg, "Edit3")->font().bold());
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->property("winColor").toInt(), 0x0000FF);
        // Closes with 取消, so nothing chosen here is saved.
        child<QPushButton>(dlg, "BtnCancel")->click();
    }

    void savedSettingsShowAtTheNextStart()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TSetSysFrm dlg(app.host());
        child<QLineEdit>(dlg, "LabeledEdit1")->setText(QStringLiteral("油库管理系统"));
        child<QCheckBox>(dlg, "CB1")->setChecked(true);
        child<QCheckBox>(dlg, "CB2")->setChecked(true);
        child<QTimeEdit>(dlg, "TP1")->setTime(QTime(18, 0, 0));
        child<QLineEdit>(dlg, "Edit6")->setText(QStringLiteral("50"));
        child<QCheckBox>(dlg, "CB5")->setChecked(true);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPointSize(12);
        app.script().fonts = {font};
        QTest::mouseClick(child<QLineEdit>(dlg, "Edit3"), Qt::LeftButton);

        QSignalSpy finished(&dlg, &QDialog::finished);
        const size_t messages = app.script().messages.size();
        // 确定 saves and closes with no question. The message count is unchanged, and exactly one
        // log row is written.
        child<QPushButton>(dlg, "BtnOk")->click();   // 确定: saves without a question
        QCOMPARE(finished.count(), 1);
        QCOMPARE(app.script().messages.size(), messages);
        QCOMPARE(app.logRows(QStringLiteral("设置系统参数")), 1);

        // A new file laid out in the order of the writes: sections as first written, keys within them.
        QFile file(optionIni(app));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Each text must appear after the one before it. indexOf finds the first occurrence, so
        // the check holds only while each text first appears on its own line.
        const QStringList order{QStringLiteral("标题=油库管理系统"), QStringLiteral("AutoRun=1"), QStringLiteral("IfExit=1"),
                                QStringLiteral("time=18:00:00"), QStringLiteral("backdrop=0"), QStringLiteral("backdropcolor=15513994"),
                                QStringLiteral("Path="), QStringLiteral("Name=WenQuanYi Micro Hei"), QStringLiteral("Size=12"),
                                QStringLiteral("Color=0"), QStringLiteral("begincolor=15513994"),
                                QStringLiteral("endcolor=16777215"), QStringLiteral("Num=50"), QStringLiteral("[HotKey]"),
                                QStringLiteral("Global=1")};
        // Starting at -1 lets the first key match at position 0.
        qsizetype at = -1;
        for (const QString& key : order) {
            const qsizetype next = text.indexOf(key);
            QVERIFY2(next > at, qPrintable(key));
            at = next;
        }

        // Automatic start: an entry holding the program's full path.
        QFile entry(AutoStartEntry::path());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(entry.readAll())
                    .contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() + '"'));
        QCOMPARE(QFileInfo(AutoStartEntry::path()).fileName(), QStringLiteral("DE_Voz.desktop"));

        // The next start reads them.
        TMainForm next(app.dm());
        QCOMPARE(next.windowTitle(), QStringLiteral("油库管理系统"));
        QCOMPARE(next.WindowFont.family(), QStringLiteral("WenQuanYi Micro Hei"));
        QCOMPARE(next.WindowFont.pointSize(), 12);
        QCOMPARE(next.session().RecentRowCount, QStringLiteral("50"));
        QVERIFY(next.ShutdownEnabled);
        QCOMPARE(next.ShutdownTime, QTime(18, 0, 0));
        QVERIFY(MainSettings::read(optionIni(app), app.appDir()).globalHotKeys);
    }

    // The form of user passwords: a database this program created keeps the
    // salted slow form; the box keeps MD5 for older clients, and only a choice
    // made here is written.
    void passwordFormSetting()
    {
        // The first dialog leaves CB6 unchecked, and afterwards no MD5 setting is stored. For the
        // database this program created, the form stays Argon2id.
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        const QString connection = app.dm().connectionName();
        {
            TSetSysFrm dlg(app.host());
            QVERIFY(!child<QCheckBox>(dlg, "CB6")->isChecked());
            app.script().answers.push_back(UiServices::Answer::Ok);
            dlg.reject();
        }
        QVERIFY(!PasswordPolicy::keepMd5Setting(optionIni(app)));
        QCOMPARE(PasswordPolicy::formFor(connection, optionIni(app)), PasswordHash::Form::Argon2id);
        {
            TSetSysFrm dlg(app.host());
            // Checking CB6 and closing stores the choice as true, which switches new hashes to
            // MD5. The reopened dialog then shows the box as checked.
            child<QCheckBox>(dlg, "CB6")->setChecked(true);
            app.script().answers.push_back(UiServices::Answer::Ok);
            dlg.reject();
        }
        QCOMPARE(PasswordPolicy::keepMd5Setting(optionIni(app)), std::optional(true));
        QCOMPARE(PasswordPolicy::formFor(connection, optionIni(app)), PasswordHash::Form::Md5);
        TSetSysFrm again(app.host());
        QVERIFY(child<QCheckBox>(again, "CB6")->isChecked());
        app.script().answers.push_back(UiServices::Answer::Cancel);
        again.reject();
    }

    // 取消 closes without a question and discards every change, the automatic start too.
    void cancelDiscardsEverything()
    {
        // Every field is changed, and CB1 asks for an autostart entry. After 取消 there is no ini,
        // no entry and no log row, and the reopened dialog shows the default title.
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TSetSysFrm dlg(app.host());
        child<QLineEdit>(dlg, "LabeledEdit1")->setText(QStringLiteral("不要保存"));
        child<QCheckBox>(dlg, "CB1")->setChecked(true);
        child<QCheckBox>(dlg, "CB3")->setChecked(true);
        child<QLineEdit>(dlg, "Edit6")->setText(QStringLiteral("9"));
        QSignalSpy finished(&dlg, &QDialog::finished);
        const size_t messages = app.script().messages.size();
        child<QPushButton>(dlg, "BtnCancel")->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(app.script().messages.size(), messages);
        QVERIFY(!QFile::exists(optionIni(app)));
        QVERIFY(!AutoStartEntry::exists());
        QCOMPARE(app.logRows(QStringLiteral("设置系统参数")), 0);
        TSetSysFrm again(app.host());
        QCOMPARE(child<QLineEdit>(again, "LabeledEdit1")->text(), QStringLiteral("Tabulon平台"));
    }

    // Closing the window (close box, Escape) asks only when something changed:
    // 是 saves and closes, 否 closes without saving, 取消 goes back to the settings.
    void closingAsksAboutChanges_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("nothing changed") << false << int(UiServices::Answer::Yes) << false << true << false;
        QTest::newRow("是") << true << int(UiServices::Answer::Yes) << true << true << true;
        QTest::newRow("否") << true << int(UiServices::Answer::No) << true << true << false;
        QTest::newRow("取消") << true << int(UiServices::Answer::Cancel) << true << false << false;
    }
    void closingAsksAboutChanges()
    {
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TSetSysFrm dlg(app.host());
        // The dialog is styled with the main form's look before closing, as it would be when
        // opened from the program.
        StyleDialog(&dlg, QStringLiteral("系统参数"), app.mainForm()->look());
        if (changed)
            child<QLineEdit>(dlg, "Edit6")->setText(QStringLiteral("50"));
        QSignalSpy finished(&dlg, &QDialog::finished);
        // Cleared so that an empty list means the closing question was not asked.
        app.script().messages.clear();
        app.script().answers.push_back(UiServices::Answer(answer));
        // reject() takes the place of the close box or Escape, and the queued answer decides what
        // happens next.
        dlg.reject();
        QCOMPARE(!app.script().messages.empty(), asked);
        if (asked) {
            QCOMPARE(app.script().last()->text, TSetSysFrm::closingQuestion());
            QCOMPARE(app.script().last()->caption, QStringLiteral("提示！"));
            QCOMPARE(app.script().last()->buttons, UiServices::Buttons::YesNoCancel);
        }
        QCOMPARE(finished.count(), closes ? 1 : 0);
        QCOMPARE(QFile::exists(optionIni(app)), saved);
        QCOMPARE(app.logRows(QStringLiteral("设置系统参数")), saved ? 1 : 0);
    }

    void autostartFollowsTheBox()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        QString error;
        // A stale entry pointing at another path is written first. Saving with CB1 unchecked must
        // remove it, and saving with CB1 checked must write the current program path.
        QVERIFY(AutoStartEntry::write(QStringLiteral("/old/place/tabulon"), &error));
        {
            TSetSysFrm dlg(app.host());
            QVERIFY(!child<QCheckBox>(dlg, "CB1")->isChecked());
            child<QPushButton>(dlg, "BtnOk")->click();
        }
        QVERIFY(!AutoStartEntry::exists());
        {
            TSetSysFrm dlg(app.host());
            child<QCheckBox>(dlg, "CB1")->setChecked(true);
            child<QPushButton>(dlg, "BtnOk")->click();
        }
        QFile entry(AutoStartEntry::path());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains(QCoreApplication::applicationFilePath().toUtf8()));
        QVERIFY(IniFile(optionIni(app)).readBool(QStringLiteral("AutoRun"), QStringLiteral("AutoRun"), false));
    }

    void autostartThatCannotBeWrittenKeepsTheDialogOpen()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        // A file where the autostart folder should be.
        QDir(config.filePath(QStringLiteral("autostart"))).removeRecursively();
        QFile blocker(config.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TSetSysFrm dlg(app.host());
        child<QCheckBox>(dlg, "CB1")->setChecked(true);
        QSignalSpy finished(&dlg, &QDialog::finished);
        child<QPushButton>(dlg, "BtnOk")->click();
        QFile::remove(blocker.fileName());
        QVERIFY(app.script().last()->isError);
        // The failed entry keeps the dialog open and stops the whole save: there is no ini and no
        // log row.
        QCOMPARE(finished.count(), 0);
        QVERIFY(!QFile::exists(optionIni(app)));
        QCOMPARE(app.logRows(QStringLiteral("设置系统参数")), 0);
        // Unchecked, the dialog then closes and saves.
        child<QCheckBox>(dlg, "CB1")->setChecked(false);
        child<QPushButton>(dlg, "BtnOk")->click();
        QCOMPARE(finished.count(), 1);
        QVERIFY(QFile::exists(optionIni(app)));
    }

    void dailyBackupWritesItsTimer()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        // The folder name has a blank and a percent sign, and the ini must give it back unchanged.
        const QString folder = config.filePath(QStringLiteral("备份 100%"));
        {
            TSetSysFrm dlg(app.host());
            QVERIFY(!child<QCheckBox>(dlg, "CB4")->isChecked());
            setBackup(dlg, true, folder);
            // An empty but non-null password, admin's delivered one, is entered and accepted.
            answerBackupUser(app, QString(""));   // admin's empty password
            app.script().answers.push_back(UiServices::Answer::Ok);
            // The close goes through reject(), and the settings read back below show that this
            // close saved them.
            dlg.reject();
            QVERIFY2(!app.script().last()->isError, qPrintable(app.script().last()->text));
        }
        const ScheduledBackup::Settings kept = ScheduledBackup::read(IniFile(optionIni(app)));
        QVERIFY(kept.enabled);
        QCOMPARE(kept.time, QTime(3, 30, 0));
        QCOMPARE(kept.folder, folder);
        QCOMPARE(kept.keepDays, 5);

        // The user the timer logs in with, readable by the user alone.
        const QString credentials = BackupSchedule::credentialsFile();
        // The credentials are written as two quoted environment lines.
        QCOMPARE(read(credentials), QByteArray("TABULON_USER=\"admin\"\nTABULON_PASSWORD=\"\"\n"));
        // Masking out the owner's and the user's read and write bits must leave nothing, so no
        // group, other or execute bit is set.
        QCOMPARE(QFile::permissions(credentials) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::Permissions());

        const QString service = UserTimer::unitDirectory() + QStringLiteral("/tabulon-backup.service");
        const QString timer = UserTimer::unitDirectory() + QStringLiteral("/tabulon-backup.timer");
        const QByteArray serviceText = read(service);
        // Each part of the command is quoted on its own. The program path comes from the app
        // folder.
        QVERIFY2(serviceText.contains(QStringLiteral("ExecStart=\"%1/tabulon-cli\" \"backup\" \"--scheduled\"\n")
                                          .arg(app.dm().AppDir).toUtf8()),
                 serviceText.constData());
        // The leading dash lets systemd start the service even when the credentials file is
        // missing.
        QVERIFY(serviceText.contains(("EnvironmentFile=-" + credentials + "\n").toUtf8()));
        QVERIFY(read(timer).contains("OnCalendar=*-*-* 03:30:00\n"));
        // The daemon is reloaded before the timer is enabled and started, so systemd sees the new
        // units.
        QCOMPARE(systemctlCalls, (QList<QStringList>{{"daemon-reload"}, {"enable", "--now", "tabulon-backup.timer"}}));
        // systemd itself reads the units as written.
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        // Skipped when systemd-analyze is not installed. Its verify step also fails when the
        // program in ExecStart is missing, hence the stub script below.
        if (!analyze.isEmpty()) {
            // It also wants the program there.
            QFile program(app.dm().AppDir + QStringLiteral("/tabulon-cli"));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
            program.close();
            program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
            QProcess verify;
            verify.start(analyze, {QStringLiteral("verify"), service, timer});
            // Waits up to 60 seconds for the verification to finish.
            QVERIFY(verify.waitForFinished(60000));
            QVERIFY2(verify.exitCode() == 0, verify.readAllStandardError().constData());
        }

        // Shown again, then switched off: the timer goes, the user file stays for the next time.
        systemctlCalls.clear();
        {
            TSetSysFrm dlg(app.host());
            QVERIFY(child<QCheckBox>(dlg, "CB4")->isChecked());
            QCOMPARE(child<QLineEdit>(dlg, "Edit7")->text(), folder);
            QCOMPARE(child<QSpinBox>(dlg, "SpinEdit1")->value(), 5);
            child<QCheckBox>(dlg, "CB4")->setChecked(false);
            app.script().answers.push_back(UiServices::Answer::Ok);
            dlg.reject();
        }
        QVERIFY(!QFile::exists(service) && !QFile::exists(timer));
        // Switching off disables the timer first and reloads afterwards, the reverse of the order
        // used to enable it.
        QCOMPARE(systemctlCalls, (QList<QStringList>{{"disable", "--now", "tabulon-backup.timer"}, {"daemon-reload"}}));
        QVERIFY(!ScheduledBackup::read(IniFile(optionIni(app))).enabled);
    }

    void dailyBackupNeedsFolderAndUser_data()
    {
        QTest::addColumn<QString>("folder");
        // A null value here stands for a cancelled question, while QString("") is an empty
        // password that gets entered.
        QTest::addColumn<QString>("password");   // null: the question is cancelled
        QTest::addColumn<QString>("said");
        QTest::newRow("no folder") << QString() << QString("") << QStringLiteral("请填写定时备份的目录");
        QTest::newRow("wrong password") << QStringLiteral("/tmp/b") << QStringLiteral("不对") << QStringLiteral("您输入的用户名或密码不正确,请重新输入!");
        // When the user question is cancelled, no message follows, so the last one recorded is the
        // closing question itself.
        QTest::newRow("question cancelled") << QStringLiteral("/tmp/b") << QString() << TSetSysFrm::closingQuestion();
    }
    void dailyBackupNeedsFolderAndUser()
    {
        QFETCH(QString, folder);
        QFETCH(QString, password);
        QFETCH(QString, said);
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TSetSysFrm dlg(app.host());
        setBackup(dlg, true, folder);
        answerBackupUser(app, password);
        QSignalSpy finished(&dlg, &QDialog::finished);
        app.script().answers.push_back(UiServices::Answer::Ok);
        dlg.reject();
        // Nothing is saved and the dialog stays open.
        QCOMPARE(app.script().last()->text, said);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!QFile::exists(optionIni(app)));
        QVERIFY(!BackupSchedule::hasCredentials());
        QVERIFY(systemctlCalls.isEmpty());
    }

    void timerTheDesktopRefusesIsReported()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        // Every systemctl call fails with this text.
        systemctlRefusal = QStringLiteral("Failed to connect to bus");
        TSetSysFrm dlg(app.host());
        setBackup(dlg, true, config.filePath(QStringLiteral("b")));
        answerBackupUser(app, QString(""));
        QSignalSpy finished(&dlg, &QDialog::finished);
        app.script().answers.push_back(UiServices::Answer::Ok);
        dlg.reject();
        QVERIFY(app.script().last()->isError);
        QVERIFY(app.script().last()->text.startsWith(QStringLiteral("定时备份计划没有写入系统：")));
        QVERIFY(app.script().last()->text.contains(systemctlRefusal));
        // The settings are kept (the backup before the power-off uses them).
        QCOMPARE(finished.count(), 1);
        QVERIFY(ScheduledBackup::read(IniFile(optionIni(app))).enabled);
    }

    void execValueQuotesThePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/opt/tabulon/tabulon") << QStringLiteral("\"/opt/tabulon/tabulon\"");
        QTest::newRow("blank and Chinese") << QStringLiteral("/home/张三/my apps/tabulon")
                                           << QStringLiteral("\"/home/张三/my apps/tabulon\"");
        // The whole path is wrapped in double quotes. In the resulting string, $ and " each get
        // two backslashes in front of them, and % is doubled to %%.
        QTest::newRow("reserved characters") << QStringLiteral("/opt/a$b\"c%d/tabulon")
                                             << QStringLiteral("\"/opt/a\\\\$b\\\\\"c%%d/tabulon\"");
    }
    void execValueQuotesThePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(AutoStartEntry::execValue(path), exec);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
