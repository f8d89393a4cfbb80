// The sixteen hot keys on a real X server (Xvfb, keys typed by xdotool) and on
// the shortcut fallback: each presses its toolbar button, from whichever window
// has the keyboard, and only its exact combination does.
#include "OtherXClient.h"
#include "XvfbServer.h"
#include "mainwin/HotKeys.h"
#include "mainwin/TMainForm.h"
#include "platform/desktop/XcbHotKeys.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QDialog>
#include <QtTest>
#include <map>

namespace {

// Passed to OtherXClient::grab in keysGivenBackWhenTheWindowCloses: that grab must fail while the
// program holds this key and succeed once the main window has closed.
constexpr xcb_keysym_t kF2 = 0xffbf;

// Skips the X11 rows when there is no X server for them.
#define SKIP_WITHOUT_X(service)                                                                  \
    if ((service) == QLatin1String("x11") && !grabs)                                              \
        QSKIP(qPrintable(x->skipReason()))
// The other client grabs this key in keyHeldByAnotherProgramStaysWithIt before the hot keys are
// registered again, so that registration has to leave it out.
constexpr xcb_keysym_t kF5 = 0xffc2;

} // namespace

// Every case shares one application, one main window and, when the Xvfb server runs, one X11
// hot-key set, all made in initTestCase. Each case starts by resetting the spies. The last case
// closes the window, so it must stay last.
class TestHotKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<XvfbServer> x;
    std::unique_ptr<AppFixture> app;
    TMainForm* form = nullptr;
    HotKeys* fallback = nullptr;               // installed by the main window on this (offscreen) platform
    std::unique_ptr<HotKeys> grabs;            // on the Xvfb server
    // One click spy per button of hotKeyTable(), keyed by the button's name. resetSpies rebuilds
    // them so each case counts from zero.
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;

    // Fresh spies are the only way counts go back to zero. The clear also drops any entry whose
    // name is no longer in the table.
    void resetSpies()
    {
        spies.clear();
        for (const HotKeyRow& row : hotKeyTable()) {
            QToolButton* b = form->toolButton(row.button);
            spies[row.button] = std::make_unique<QSignalSpy>(b, &QToolButton::clicked);
        }
    }
    // spies.at throws for a name that is not a table button, so only those sixteen buttons can be
    // counted.
    int clicks(const QString& button) { return int(spies.at(button)->count()); }
    // This is the sum over every spy. A case that expects exactly 1 uses it to prove that no
    // second button was pressed along with the one it wanted.
    int allClicks()
    {
        int n = 0;
        for (auto& [name, spy] : spies)
            n += int(spy->count());
        return n;
    }

    // Types a key on the X server ("ctrl+s") or into the application (fallback).
    void type(const QString& service, const QString& xdoKey, int key, Qt::KeyboardModifiers mods)
    {
        // x11 rows go through the X server, so the key reaches the grabs on that display. Other
        // rows send the key event straight to the main window for the shortcut service. xdoKey is
        // unused on the second path, and key and mods are unused on the first.
        if (service == QLatin1String("x11"))
            QVERIFY(x->xdotool({QStringLiteral("key"), xdoKey}));
        else
            QTest::keyClick(form, Qt::Key(key), mods);
    }
    // F5 as a marker: once its press has arrived, every key typed before it has too.
    void typeMarkerAndWait(const QString& service)
    {
        const int before = clicks(QStringLiteral("BtnRefresh"));
        // F5 is BtnRefresh's own hot key. The count is taken before typing, so a marker press only
        // adds one whatever was counted already.
        type(service, QStringLiteral("F5"), Qt::Key_F5, Qt::NoModifier);
        QTRY_COMPARE(clicks(QStringLiteral("BtnRefresh")), before + 1);
    }
    // A single "service" column with one row per service, for cases that vary nothing else.
    void addServiceRows()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("x11") << QStringLiteral("x11");
        QTest::newRow("shortcut") << QStringLiteral("shortcut");
    }

private slots:
    void initTestCase()
    {
        // Started before anything else. When it cannot run, grabs stays null and the x11 rows skip
        // with the server's reason.
        x = std::make_unique<XvfbServer>();
        app = std::make_unique<AppFixture>(Backend::Sqlite);
        QVERIFY(app->isOpen());
        form = app->mainForm();
        // The main window installs this object under the name "HotKeys". On this platform it must
        // use the shortcut service.
        fallback = form->findChild<HotKeys*>(QStringLiteral("HotKeys"));
        QVERIFY(fallback);
        QCOMPARE(fallback->service()->kind(), QStringLiteral("shortcut"));
        QCOMPARE(form->HotKeyIds.size(), 16);
        // The buttons' own commands are not under test here, only that they are pressed.
        for (const HotKeyRow& row : hotKeyTable()) {
            QToolButton* b = form->toolButton(row.button);
            QVERIFY2(b, qPrintable(row.button));
            // Removing every receiver means a click runs none of the button's command. Showing the
            // button matters because a hidden button's key does nothing, as
            // keyOfAHiddenButtonDoesNothing checks.
            QObject::disconnect(b, &QToolButton::clicked, nullptr, nullptr);
            form->setToolButtonShown(row.button, true);
        }
        form->show();
        form->activateWindow();
        // Shortcut rows send keys to this window, so it has to be active before any case runs.
        QVERIFY(QTest::qWaitForWindowActive(form));
        if (x->isRunning()) {
            auto service = std::make_unique<XcbHotKeys>(x->display());
            QVERIFY(service->isConnected());
            // This is a second HotKeys on the same form, grabbing on the Xvfb display. 16
            // registered means every key of the table was grabbed there.
            grabs = std::make_unique<HotKeys>(form, std::move(service));
            QCOMPARE(grabs->registered().size(), 16);
        }
        resetSpies();
    }

    void eachKeyPressesItsButton_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("xdoKey");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("button");
        struct Case { const char* xdo; int key; Qt::KeyboardModifiers mods; const char* button; };
        const Case cases[] = {
            {"F1", Qt::Key_F1, Qt::NoModifier, "FirstRecordBtn"},
            {"F2", Qt::Key_F2, Qt::NoModifier, "PreviousRecordBtn1"},
            {"F3", Qt::Key_F3, Qt::NoModifier, "NextRecordBtn1"},
            {"F4", Qt::Key_F4, Qt::NoModifier, "LastRecordBtn1"},
            {"ctrl+Return", Qt::Key_Return, Qt::ControlModifier, "EditBtn1"},
            {"ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, "RecycleBtn1"},
            {"F8", Qt::Key_F8, Qt::NoModifier, "BtnRecycle"},
            {"ctrl+s", Qt::Key_S, Qt::ControlModifier, "SaveBtn1"},
            {"ctrl+z", Qt::Key_Z, Qt::ControlModifier, "ViewBtn1"},
            {"ctrl+t", Qt::Key_T, Qt::ControlModifier, "BtnViewList"},
            {"ctrl+o", Qt::Key_O, Qt::ControlModifier, "ExportBtn1"},
            {"ctrl+i", Qt::Key_I, Qt::ControlModifier, "BtnViewIcons"},
            {"ctrl+p", Qt::Key_P, Qt::ControlModifier, "PrintBtn1"},
            {"F5", Qt::Key_F5, Qt::NoModifier, "BtnRefresh"},
            {"ctrl+1", Qt::Key_1, Qt::ControlModifier, "BtnSecurity"},
            {"F11", Qt::Key_F11, Qt::NoModifier, "BtnExit"},
        };
        // This yields 32 rows, named like "x11 F1" and "shortcut ctrl+s": each of the sixteen
        // cases once per service.
        for (const char* service : {"x11", "shortcut"})
            for (const Case& c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(service), QLatin1String(c.xdo))))
                    << QString::fromLatin1(service) << QString::fromLatin1(c.xdo) << c.key << int(c.mods)
                    << QString::fromLatin1(c.button);
    }
    void eachKeyPressesItsButton()
    {
        QFETCH(QString, service);
        QFETCH(QString, xdoKey);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, button);
        // The shortcut rows always run. The x11 rows need the grabs made in initTestCase.
        SKIP_WITHOUT_X(service);
        // The program's table holds this row, and as many rows as this test.
        QCOMPARE(hotKeyTable().size(), 16);
        // This ties each data row to the program's table, so a changed key or button in the table
        // fails here rather than going untested.
        QVERIFY(std::any_of(hotKeyTable().cbegin(), hotKeyTable().cend(), [&](const HotKeyRow& r) {
            return r.key == key && int(r.modifiers) == modifiers && r.button == button;
        }));
        resetSpies();
        type(service, xdoKey, key, Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(clicks(button), 1);
        // After the awaited click, this lets any further queued click arrive before allClicks is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(allClicks(), 1);
    }

    void onlyTheExactCombination_data() { addServiceRows(); }
    void onlyTheExactCombination()
    {
        QFETCH(QString, service);
        SKIP_WITHOUT_X(service);
        resetSpies();
        // Ctrl+Shift+S and plain S both share the letter of Ctrl+S. Afterwards SaveBtn1 must be at
        // 0 and allClicks at 1, that one click being the marker's.
        type(service, QStringLiteral("ctrl+shift+s"), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        type(service, QStringLiteral("s"), Qt::Key_S, Qt::NoModifier);
        typeMarkerAndWait(service);
        QCOMPARE(clicks(QStringLiteral("SaveBtn1")), 0);
        QCOMPARE(allClicks(), 1);
    }

    void keyOfAHiddenButtonDoesNothing_data() { addServiceRows(); }
    void keyOfAHiddenButtonDoesNothing()
    {
        QFETCH(QString, service);
        SKIP_WITHOUT_X(service);
        resetSpies();
        form->setToolButtonShown(QStringLiteral("SaveBtn1"), false);
        type(service, QStringLiteral("ctrl+s"), Qt::Key_S, Qt::ControlModifier);
        typeMarkerAndWait(service);
        // The button is shown again before the check, so a failing compare does not leave it
        // hidden for the later cases.
        form->setToolButtonShown(QStringLiteral("SaveBtn1"), true);
        QCOMPARE(clicks(QStringLiteral("SaveBtn1")), 0);
    }

    // A command must not start inside another one's dialog or progress box.
    void keysWaitWhileADialogIsUp()
    {
        // Only the X11 grabs are tested here. Their presses arrive whatever window is active.
        if (!grabs)
            QSKIP(qPrintable(x->skipReason()));
        resetSpies();
        QDialog dialog(form);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
        type(QStringLiteral("x11"), QStringLiteral("ctrl+s"), Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(300);
        dialog.close();
        // After the dialog closes and the marker's click arrives, SaveBtn1 is still at 0. The
        // press made under the dialog is not replayed later.
        typeMarkerAndWait(QStringLiteral("x11"));
        QCOMPARE(clicks(QStringLiteral("SaveBtn1")), 0);
    }

    void keyReachesTheProgramWhileAnotherWindowHasTheFocus()
    {
        if (!grabs)
            QSKIP(qPrintable(x->skipReason()));
        OtherXClient other(x->display());
        QVERIFY(other.takeFocus());
        resetSpies();
        // This establishes that the other window really has the keyboard, so the next F2 can only
        // reach the program through its grab.
        QVERIFY(x->xdotool({QStringLiteral("key"), QStringLiteral("a")}));   // an ordinary key goes to the focused window
        QTRY_COMPARE(other.keyPresses(), 1);
        QVERIFY(x->xdotool({QStringLiteral("key"), QStringLiteral("F2")}));
        QTRY_COMPARE(clicks(QStringLiteral("PreviousRecordBtn1")), 1);
        QCOMPARE(other.keyPresses(), 1);   // F2 was not delivered to it
    }

    void keyHeldByAnotherProgramStaysWithIt()
    {
        if (!grabs)
            QSKIP(qPrintable(x->skipReason()));
        OtherXClient other(x->display());
        QVERIFY(other.takeFocus());
        // Destroying the HotKeys gives all sixteen keys back. That lets the other client's grab
        // come first.
        grabs.reset();   // give every key back, then let the other program take F5 first
        QVERIFY(other.grab(kF5));
        const size_t messagesBefore = app->script().messages.size();
        auto service = std::make_unique<XcbHotKeys>(x->display());
        grabs = std::make_unique<HotKeys>(form, std::move(service));
        // 15 registered and no id 14 means the key already held by the other client was skipped,
        // while the rest were still grabbed.
        QCOMPARE(grabs->registered().size(), 15);
        QVERIFY(!grabs->registered().contains(14));
        QCOMPARE(app->script().messages.size(), messagesBefore);   // nothing is said about it

        resetSpies();
        QVERIFY(x->xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
        QVERIFY(x->xdotool({QStringLiteral("key"), QStringLiteral("F2")}));
        QTRY_COMPARE(clicks(QStringLiteral("PreviousRecordBtn1")), 1);
        QCOMPARE(clicks(QStringLiteral("BtnRefresh")), 0);
        // The other client was just created and saw no earlier key, so its single press is the F5.
        QCOMPARE(other.keyPresses(), 1);   // F5 went to the program that holds it
    }

    // Last: closes the main window.
    void keysGivenBackWhenTheWindowCloses()
    {
        if (!grabs)
            QSKIP(qPrintable(x->skipReason()));
        OtherXClient other(x->display());
        // The other client cannot take F2 while the program's grab holds it.
        QVERIFY(!other.grab(kF2));   // held by the program
        // This queues Ok for a question the close may ask, so the close goes through.
        app->script().answers.push_back(UiServices::Answer::Ok);
        QVERIFY(form->close());
        QVERIFY(grabs->registered().isEmpty());
        // The close emptied the registrations, so F2 is free again.
        QVERIFY(other.grab(kF2));
    }

    void cleanupTestCase()
    {
        // grabs and the spies refer to the form, which the fixture owns, so they are released
        // before it.
        grabs.reset();
        spies.clear();
        app.reset();
    }
};

QTEST_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
