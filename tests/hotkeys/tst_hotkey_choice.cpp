// The choice of hot keys in the system settings, with the program's own
// windows on a real X server: by default the toolbar's keys work while the
// program has the focus, and another program's window keeps its keys; turned
// on, they are taken for the whole desktop. Run through xvfb-run.
#include "OtherXClient.h"
#include "mainwin/HotKeys.h"
#include "mainwin/TMainForm.h"
#include "platform/IniFile.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"
#include "app/TDM.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString display()
{
    return QString::fromLocal8Bit(qgetenv("DISPLAY"));
}

// The main window shown and active, its save button's own command replaced by a counter.
std::unique_ptr<QSignalSpy> watchSave(TMainForm* form)
{
    QToolButton* save = form->toolButton(QStringLiteral("SaveBtn1"));
    QObject::disconnect(save, &QToolButton::clicked, nullptr, nullptr);
    form->setToolButtonShown(QStringLiteral("SaveBtn1"), true);
    form->show();
    form->activateWindow();
    return std::make_unique<QSignalSpy>(save, &QToolButton::clicked);
}

} // namespace

class TestHotKeyChoice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server for the program's windows (run through xvfb-run)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
    }

    void byDefaultOnlyWhileTheProgramHasTheFocus()
    {
        AppFixture app(Backend::Sqlite);
        QVERIFY(app.isOpen());
        TMainForm* form = app.mainForm();
        auto* keys = form->findChild<HotKeys*>(QStringLiteral("HotKeys"));
        QVERIFY(keys);
        QCOMPARE(keys->service()->kind(), QStringLiteral("shortcut"));
        auto saves = watchSave(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QTRY_COMPARE(saves->count(), 1);

        // Another program in front gets its Ctrl+S; the program's record stays as it is.
        OtherXClient other(display());
        QVERIFY(other.takeFocus());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QTRY_COMPARE(other.keyPresses(), 2);   // Ctrl, then S
        QTest::qWait(200);
        QCOMPARE(saves->count(), 1);
    }

    void turnedOnForTheWholeDesktop()
    {
        AppFixture app(Backend::Sqlite);
        QVERIFY(app.isOpen());
        IniFile ini(app.dm().appFile(QStringLiteral("\\Option.ini")));
        ini.writeBool(QStringLiteral("HotKey"), QStringLiteral("Global"), true);
        QVERIFY(ini.flush());
        app.reopenMainForm();
        TMainForm* form = app.mainForm();
        auto* keys = form->findChild<HotKeys*>(QStringLiteral("HotKeys"));
        QVERIFY(keys);
        QCOMPARE(keys->service()->kind(), QStringLiteral("x11"));
        auto saves = watchSave(form);

        OtherXClient other(display());
        QVERIFY(other.takeFocus());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QTRY_COMPARE(saves->count(), 1);
        QCOMPARE(other.keyPresses(), 1);   // Ctrl only: S went to the program
    }
};

QTEST_MAIN(TestHotKeyChoice)
#include "tst_hotkey_choice.moc"
