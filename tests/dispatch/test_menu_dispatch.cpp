// The menu dispatch: programs with their failure messages, the record editor
// for any other caption, the system dialogs, and where the editor is closed.
#include "app/TDM.h"
#include "app/dispatch/MenuDispatch.h"
#include "app/look/CommonLook.h"
#include "app/dispatch/OutsidePrograms.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QDialog>
#include <QMdiArea>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// A menu item's click on the fixture's main window.
void click(AppFixture& app, const QString& caption)
{
    // A new MenuDispatch is built on every call, so nothing carries between clicks except what the
    // data module and the main form hold.
    MenuDispatch(app.dm(), *app.mainForm()).GroupItemClick(caption);
}

// Opens the record editor on a delivered table, as a menu click does.
QPointer<TTabulonFrm> openSomeEditor(AppFixture& app)
{
    // Returns whatever editor the main form holds after the click; callers check it with QVERIFY
    // or compare it.
    click(app, QStringLiteral("2建立系统主菜单"));
    return app.mainForm()->editor();
}

} // namespace

class TestMenuDispatch : public QObject {
    Q_OBJECT

private slots:
    // Outside programs: the program asked for, its message when it cannot
    // start, and whether the open editor is closed first.
    void programs_data()
    {
        // An empty message means no message box is expected; closesEditor and endsProgram tell
        // what should happen to the open editor and the main window.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("program");   // "@" stands for AppDir
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closesEditor");
        QTest::addColumn<bool>("endsProgram");
        const QString notepad = QStringLiteral("缺少记事本“notepad.exe”文件！");
        const QString calc = QStringLiteral("缺少计算器“calc.exe”文件！");
        const QString setdb = QStringLiteral("缺少文件“SetDataBaseConnection.exe”！");
        // The setting written below quotes "--new window", so the expected call has that text as a
        // single argument.
        QTest::newRow("text editor") << QStringLiteral("记事本") << QStringLiteral("my-editor")
                                     << QStringList{QStringLiteral("--new window")} << true << QString() << false << false;
        QTest::newRow("text editor missing") << QStringLiteral("记事本") << QStringLiteral("my-editor")
                                             << QStringList{QStringLiteral("--new window")} << false << notepad << false
                                             << false;
        QTest::newRow("calculator") << QStringLiteral("计算器") << QStringLiteral("/opt/calc/bin/calc") << QStringList{}
                                    << true << QString() << false << false;
        QTest::newRow("calculator missing") << QStringLiteral("计算器") << QStringLiteral("/opt/calc/bin/calc")
                                            << QStringList{} << false << calc << false << false;
        // Only the connection tool closes the open editor, and it does so whether or not the tool
        // starts.
        QTest::newRow("connection tool") << QStringLiteral("连接数据库")
                                         << QStringLiteral("@/SetDataBaseConnection/SetDataBaseConnection")
                                         << QStringList{} << true << QString() << true << false;
        QTest::newRow("connection tool missing") << QStringLiteral("连接数据库")
                                                 << QStringLiteral("@/SetDataBaseConnection/SetDataBaseConnection")
                                                 << QStringList{} << false << setdb << true << false;
    }
    void programs()
    {
        QFETCH(QString, caption);
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(bool, starts);
        QFETCH(QString, message);
        QFETCH(bool, closesEditor);
        QFETCH(bool, endsProgram);

        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        {
            IniFile ini(app.dm().appFile(QStringLiteral("\\Option.ini")));
            ini.writeString(QStringLiteral("Programs"), QStringLiteral("TextEditor"),
                            QStringLiteral("my-editor \"--new window\""));
            ini.writeString(QStringLiteral("Programs"), QStringLiteral("Calculator"), QStringLiteral("/opt/calc/bin/calc"));
        }
        // RecordingShell records each start request, and succeed decides whether the start reports
        // success; making it Shell's instance routes the dispatch's starts to it.
        RecordingShell shell;
        shell.succeed = starts;
        Shell::setInstance(&shell);
        app.mainForm()->show();
        const QPointer<TTabulonFrm> editor = openSomeEditor(app);
        QVERIFY(editor);
        // Counted before the click so the final check can show the click added no 退出 row.
        const int exitRows = app.logRows(QStringLiteral("退出"));
        app.script().messages.clear();   // what the main window said on starting

        click(app, caption);
        // Uninstalled right after the click, before the local shell goes out of scope.
        Shell::setInstance(nullptr);

        // One start request per click, whether it succeeds or fails.
        QCOMPARE(shell.calls.size(), size_t(1));
        // '@' in the expected program is replaced with AppDir, so the connection tool must be
        // asked for under the application's directory.
        QCOMPARE(shell.calls[0].program, QString(program).replace(QLatin1Char('@'), app.dm().AppDir));
        QCOMPARE(shell.calls[0].args, args);
        if (message.isEmpty()) {
            QVERIFY(app.script().messages.empty());
        } else {
            // A failed start gives exactly one box with the missing-file text, the 提示 caption and
            // only an OK button.
            QCOMPARE(app.script().messages.size(), size_t(1));
            QCOMPARE(app.script().last()->text, message);
            QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
            QCOMPARE(app.script().last()->buttons, UiServices::Buttons::Ok);
        }
        // QTRY polls the event loop until the pointer clears, so a close that completes after the
        // click still passes.
        if (closesEditor)
            QTRY_VERIFY(editor.isNull());
        else
            QCOMPARE(app.mainForm()->editor(), editor.data());
        // Ending for the restore program: no exit question, no "退出" row.
        QCOMPARE(app.mainForm()->isVisible(), !endsProgram);
        QCOMPARE(app.logRows(QStringLiteral("退出")), exitRows);
    }

    // 恢复数据库 asks first; on OK it starts Restore, which starts this program
    // again after a successful restore, and ends without the exit question.
    void restoreAsksFirst_data()
    {
        QTest::addColumn<int>("answerValue");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QStringList>("texts");
        const QString question = QStringLiteral("恢复数据库时本程序将退出，然后启动数据恢复程序。\n"
                                                "恢复成功后关闭数据恢复程序，本程序会重新启动。\n\n您确定要恢复数据库吗？");
        QTest::newRow("OK") << int(UiServices::Answer::Ok) << true << QStringList{question};
        QTest::newRow("OK, Restore missing")
            << int(UiServices::Answer::Ok) << false << QStringList{question, QStringLiteral("缺少文件“Restore.exe”！")};
        QTest::newRow("Cancel") << int(UiServices::Answer::Cancel) << true << QStringList{question};
    }
    void restoreAsksFirst()
    {
        QFETCH(int, answerValue);
        // The answer is carried through the data table as an int and converted back here.
        const auto answer = UiServices::Answer(answerValue);
        QFETCH(bool, starts);
        QFETCH(QStringList, texts);
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        RecordingShell shell;
        shell.succeed = starts;
        Shell::setInstance(&shell);
        app.mainForm()->show();
        const int exitRows = app.logRows(QStringLiteral("退出"));
        app.script().messages.clear();   // what the main window said on starting
        // Queued as the reply to the question box the click shows.
        app.script().answers.push_back(answer);
        click(app, QStringLiteral("恢复数据库"));
        Shell::setInstance(nullptr);

        // texts() lists every message in order: the question alone, or the question followed by
        // the missing-file message.
        QCOMPARE(app.script().texts(), texts);
        QCOMPARE(app.script().messages.front().caption, QStringLiteral("提示！"));
        // The question comes first, with an OK and a Cancel button.
        QCOMPARE(app.script().messages.front().buttons, UiServices::Buttons::OkCancel);
        // The main window is expected to be hidden after OK even when Restore fails to start, and
        // only Cancel leaves it visible with no start request.
        const bool ends = answer == UiServices::Answer::Ok;
        QCOMPARE(shell.calls.size(), size_t(ends ? 1 : 0));
        if (ends) {
            // Restore is asked for under AppDir with --start-main.
            QCOMPARE(shell.calls[0].program, app.dm().AppDir + QStringLiteral("/Restore/Restore"));
            QCOMPARE(shell.calls[0].args, QStringList{QStringLiteral("--start-main")});
        }
        QCOMPARE(app.mainForm()->isVisible(), !ends);
        // No 退出 row in any case, since this ending skips the exit question.
        QCOMPARE(app.logRows(QStringLiteral("退出")), exitRows);
    }

    void programSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("name") << QStringLiteral("gedit") << QStringLiteral("gedit") << QStringList{};
        // An unquoted setting splits at blanks into program and arguments, while quotes keep a
        // blank inside the program path.
        QTest::newRow("path with arguments") << QStringLiteral("/usr/bin/kate -n") << QStringLiteral("/usr/bin/kate")
                                             << QStringList{QStringLiteral("-n")};
        QTest::newRow("quoted path") << QStringLiteral("\"/opt/my tools/calc\"") << QStringLiteral("/opt/my tools/calc")
                                     << QStringList{};
    }
    void programSettings()
    {
        QFETCH(QString, setting);
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const OutsidePrograms::Command c = OutsidePrograms::fromSetting(setting);
        QCOMPARE(c.program, program);
        QCOMPARE(c.args, args);
        // Without a setting some desktop program is named.
        QVERIFY(!OutsidePrograms::textEditor(QStringLiteral("/nonexistent/Option.ini")).program.isEmpty());
        QVERIFY(!OutsidePrograms::calculator(QStringLiteral("/nonexistent/Option.ini")).program.isEmpty());
    }

    // Any other caption is a table name, taken unchanged.
    void editorRows_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("menu table") << QStringLiteral("2建立系统主菜单");
        // The trailing blank keeps this caption from matching 帮助, so it reaches the record editor
        // like any other table name.
        QTest::newRow("help with a trailing blank") << QStringLiteral("帮助 ");
    }
    void editorRows()
    {
        QFETCH(QString, caption);
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        RecordingShell shell;
        Shell::setInstance(&shell);
        // The spy proves that an editor caption does not press the help button.
        QSignalSpy help(app.mainForm()->toolButton(QStringLiteral("HelpBtn1")), &QToolButton::clicked);
        const QPointer<TTabulonFrm> first = openSomeEditor(app);

        click(app, caption);
        Shell::setInstance(nullptr);

        // The caption goes into both table names unchanged, trailing blank included, behind the
        // Bd_ and Bsys_ prefixes.
        QCOMPARE(app.mainForm()->session().CurrentTable, QStringLiteral("Bd_") + caption);
        QCOMPARE(app.mainForm()->session().CurrentDefTable, QStringLiteral("Bsys_") + caption);
        QCOMPARE(help.count(), 0);
        QVERIFY(shell.calls.empty());
        // The first editor is closed and a fresh one is open.
        QTRY_VERIFY(first.isNull());
        QVERIFY(app.mainForm()->editor());
        QCOMPARE(app.mainForm()->editor()->caption(), caption);
        // Only one subwindow remains, so the first editor was closed rather than left behind the
        // new one.
        QTRY_COMPARE(app.mainForm()->mdiArea()->subWindowList().size(), 1);
    }

    // Dialog rows: a new instance each time, the common look with the caption
    // as title where the system styles it, shown modally.
    void dialogRows_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("styled");
        QTest::addColumn<bool>("closesEditor");
        // The lane console and the about box are not checked for the common look, and neither
        // closes the editor.
        QTest::newRow("lane console") << "付油监控" << "TAAFrm" << false << false;
        QTest::newRow("about box") << "关于" << "TAboutFrm" << false << false;
        QTest::newRow("reset totals") << "累计数据清零" << "TSetCountToZeroFrm" << true << true;
        QTest::newRow("table designer") << "1建立系统表格" << "TCteateTabFrm" << true << true;
        QTest::newRow("change password") << "修改密码" << "TPasswordFrm" << true << true;
        QTest::newRow("settings") << "系统参数" << "TSetSysFrm" << true << true;
        QTest::newRow("empty tables") << "初始化数据库" << "TBeginSysFrm" << true << true;
        QTest::newRow("backup") << "备份数据库" << "TBackUpFrm" << true << true;
        QTest::newRow("shrink") << "压缩数据库" << "TCompressFrm" << true << true;
    }
    void dialogRows()
    {
        QFETCH(QString, caption);
        QFETCH(QString, className);
        QFETCH(bool, styled);
        QFETCH(bool, closesEditor);
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        // Written before reopenMainForm so the new main form reads font size 12, which styled
        // dialogs must show as 15.
        IniFile(app.dm().appFile(QStringLiteral("\\Option.ini"))).writeInteger(QStringLiteral("Font"), QStringLiteral("Size"), 12);
        app.reopenMainForm();
        const QPointer<TTabulonFrm> editor = openSomeEditor(app);
        QString shownClass;
        QString title;
        int fontSize = 0;
        Qt::WindowFlags flags;
        bool editorOpenWhileShown = false;
        // Stands in for each modal run: records the dialog's class, title, font size and flags,
        // and whether any MDI subwindow is open while it is shown, then returns Rejected so the
        // dialog ends without doing its work.
        app.script().modalHandlers.push_back([&](QDialog* d) {
            shownClass = QString::fromLatin1(d->metaObject()->className());
            title = d->windowTitle();
            fontSize = d->font().pointSize();
            flags = d->windowFlags();
            editorOpenWhileShown = !app.mainForm()->mdiArea()->subWindowList().isEmpty();
            return int(QDialog::Rejected);
        });
        click(app, caption);
        QCOMPARE(shownClass, className);
        // editorOpenWhileShown tells whether the editor was closed before the dialog appeared, not
        // after it.
        QCOMPARE(editorOpenWhileShown, !closesEditor);
        if (styled) {
            QCOMPARE(title, caption);
            QCOMPARE(fontSize, 15);
        }
        if (className == QLatin1String("TAboutFrm"))
            QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        if (closesEditor)
            QTRY_VERIFY(editor.isNull());
        else
            QCOMPARE(app.mainForm()->editor(), editor.data());
    }

    // Dialogs follow the main window's settings: Option.ini's font size 12 gives 15.
    void dialogLookFromOptionIni()
    {
        AppFixture app(Backend::Sqlite, false);
        // Skipped, with the fixture's reason, when the fixture could not open.
        if (!app.isOpen())
            QSKIP(qPrintable(app.skipReason()));
        {
            IniFile ini(app.dm().appFile(QStringLiteral("\\Option.ini")));
            ini.writeInteger(QStringLiteral("Font"), QStringLiteral("Size"), 12);
            ini.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("宋体"));
            ini.writeInteger(QStringLiteral("Font"), QStringLiteral("Color"), 255);             // red
            ini.writeInteger(QStringLiteral("backdrop"), QStringLiteral("backdropcolor"), 15847087);
        }
        TMainForm form(app.dm());
        QDialog dlg;
        // The look comes from a TMainForm built on the data module, so these checks show that
        // dialogs take their settings from what the main window read from Option.ini.
        StyleDialog(&dlg, QStringLiteral("修改密码"), form.look());
        QCOMPARE(dlg.font().family(), QStringLiteral("宋体"));
        QCOMPARE(dlg.font().pointSize(), 15);
        QVERIFY(dlg.font().bold());
        QCOMPARE(dlg.palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // The backdrop value written above must come back as this window colour.
        QCOMPARE(dlg.palette().color(QPalette::Window), QColor(0xAF, 0xCE, 0xF1));
    }

    // "帮助": the help button's own work; an open editor stays open.
    void helpPressesTheButton()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        RecordingShell shell;
        Shell::setInstance(&shell);
        QSignalSpy help(app.mainForm()->toolButton(QStringLiteral("HelpBtn1")), &QToolButton::clicked);
        const QPointer<TTabulonFrm> editor = openSomeEditor(app);
        click(app, QStringLiteral("帮助"));
        Shell::setInstance(nullptr);
        // The 帮助 caption presses the help button exactly once, and the open editor stays in place.
        QCOMPARE(help.count(), 1);
        QCOMPARE(app.mainForm()->editor(), editor.data());
    }
};

// QTEST_MAIN creates the application object and runs each private slot, data-driven ones once per
// row.
QTEST_MAIN(TestMenuDispatch)
#include "test_menu_dispatch.moc"
