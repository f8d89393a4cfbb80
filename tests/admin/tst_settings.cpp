// The system settings dialog: its defaults, the choosers, the save question,
// the written file and the autostart entry.
#include "admin/TSetSysFrm.h"
#include "app/TDM.h"
#include "mainwin/MainSettings.h"
#include "mainwin/TMainForm.h"
#include "platform/IniFile.h"
#include "platform/desktop/AutoStartEntry.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

namespace {
template <typename T>
T* child(QWidget& w, const char* name)
{
    return w.findChild<T*>(QString::fromLatin1(name));
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir config;   // XDG_CONFIG_HOME for the autostart entry

    QString optionIni(AppFixture& app) { return app.dm().appFile(QStringLiteral("\\Option.ini")); }

private slots:
    void init()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        AutoStartEntry::remove();
    }

    void defaultsOnAFreshInstallation()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        QVERIFY(!QFile::exists(optionIni(app)));
        TSetSysFrm dlg(app.host());
        QCOMPARE(child<QLineEdit>(dlg, "LabeledEdit1")->text(), QStringLiteral("Tabulon平台"));
        const QFont font = child<QLineEdit>(dlg, "Edit3")->font();
        QCOMPARE(font.family(), QStringLiteral("仿宋_GB2312"));
        QCOMPARE(font.pointSize(), 9);
        QVERIFY(font.bold());
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->text(), QStringLiteral("示范字体"));
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->property("winColor").toInt(), 0);
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit2")), 15513994);
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit4")), 15513994);
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit5")), 16777215);
        QCOMPARE(child<QLineEdit>(dlg, "Edit1")->text(), app.appDir() + QStringLiteral("/Picture/image1.jpg"));
        QCOMPARE(child<QLineEdit>(dlg, "Edit6")->text(), QStringLiteral("300"));
        QVERIFY(!child<QCheckBox>(dlg, "CB1")->isChecked());
        QVERIFY(!child<QCheckBox>(dlg, "CB2")->isChecked());
        QVERIFY(!child<QCheckBox>(dlg, "CB3")->isChecked());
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
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit2")), 0x332211);
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit4")), 0x665544);
        QCOMPARE(TSetSysFrm::colorOf(child<QLineEdit>(dlg, "Edit5")), 16777215);
        // Font: the sample takes the font (always bold), then its colour.
        QFont chosen(QStringLiteral("WenQuanYi Micro Hei"));
        chosen.setPointSize(14);
        script.fonts = {chosen};
        script.colors = {QColor(Qt::red)};
        QTest::mouseClick(child<QLineEdit>(dlg, "Edit3"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->font().family(), QStringLiteral("WenQuanYi Micro Hei"));
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->font().pointSize(), 14);
        QVERIFY(child<QLineEdit>(dlg, "Edit3")->font().bold());
        QCOMPARE(child<QLineEdit>(dlg, "Edit3")->property("winColor").toInt(), 0x0000FF);
        script.answers.push_back(UiServices::Answer::Cancel);
        dlg.reject();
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
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPointSize(12);
        app.script().fonts = {font};
        QTest::mouseClick(child<QLineEdit>(dlg, "Edit3"), Qt::LeftButton);

        QSignalSpy finished(&dlg, &QDialog::finished);
        app.script().answers.push_back(UiServices::Answer::Ok);
        dlg.reject();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(app.script().last()->text, QStringLiteral("您确实要保存退出吗？"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示！"));
        QCOMPARE(app.script().last()->buttons, UiServices::Buttons::OkCancel);
        QCOMPARE(app.logRows(QStringLiteral("设置系统参数")), 1);

        // A new file laid out in the order of the writes: sections as first written, keys within them.
        QFile file(optionIni(app));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList order{QStringLiteral("标题=油库管理系统"), QStringLiteral("AutoRun=1"), QStringLiteral("IfExit=1"),
                                QStringLiteral("time=18:00:00"), QStringLiteral("backdrop=0"), QStringLiteral("backdropcolor=15513994"),
                                QStringLiteral("Path="), QStringLiteral("Name=WenQuanYi Micro Hei"), QStringLiteral("Size=12"),
                                QStringLiteral("Color=0"), QStringLiteral("begincolor=15513994"),
                                QStringLiteral("endcolor=16777215"), QStringLiteral("Num=50")};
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
    }

    void cancelDiscardsEverything()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TSetSysFrm dlg(app.host());
        child<QLineEdit>(dlg, "LabeledEdit1")->setText(QStringLiteral("不要保存"));
        child<QCheckBox>(dlg, "CB1")->setChecked(true);
        child<QCheckBox>(dlg, "CB3")->setChecked(true);
        child<QLineEdit>(dlg, "Edit6")->setText(QStringLiteral("9"));
        QSignalSpy finished(&dlg, &QDialog::finished);
        app.script().answers.push_back(UiServices::Answer::Cancel);
        dlg.reject();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!QFile::exists(optionIni(app)));
        QVERIFY(!AutoStartEntry::exists());
        QCOMPARE(app.logRows(QStringLiteral("设置系统参数")), 0);
        TSetSysFrm again(app.host());
        QCOMPARE(child<QLineEdit>(again, "LabeledEdit1")->text(), QStringLiteral("Tabulon平台"));
    }

    void autostartFollowsTheBox()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        QString error;
        QVERIFY(AutoStartEntry::write(QStringLiteral("/old/place/tabulon"), &error));
        {
            TSetSysFrm dlg(app.host());
            QVERIFY(!child<QCheckBox>(dlg, "CB1")->isChecked());
            app.script().answers.push_back(UiServices::Answer::Ok);
            dlg.reject();
        }
        QVERIFY(!AutoStartEntry::exists());
        {
            TSetSysFrm dlg(app.host());
            child<QCheckBox>(dlg, "CB1")->setChecked(true);
            app.script().answers.push_back(UiServices::Answer::Ok);
            dlg.reject();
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
        app.script().answers.push_back(UiServices::Answer::Ok);
        dlg.reject();
        QFile::remove(blocker.fileName());
        QVERIFY(app.script().last()->isError);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!QFile::exists(optionIni(app)));
        QCOMPARE(app.logRows(QStringLiteral("设置系统参数")), 0);
        // Unchecked, the dialog then closes and saves.
        child<QCheckBox>(dlg, "CB1")->setChecked(false);
        app.script().answers.push_back(UiServices::Answer::Ok);
        dlg.reject();
        QCOMPARE(finished.count(), 1);
        QVERIFY(QFile::exists(optionIni(app)));
    }

    void execValueQuotesThePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/opt/tabulon/tabulon") << QStringLiteral("\"/opt/tabulon/tabulon\"");
        QTest::newRow("blank and Chinese") << QStringLiteral("/home/张三/my apps/tabulon")
                                           << QStringLiteral("\"/home/张三/my apps/tabulon\"");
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
