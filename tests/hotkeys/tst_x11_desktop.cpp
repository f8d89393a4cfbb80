// The program on a real X server of 1366x768 without a window manager (Xvfb,
// keys typed by xdotool): the main window covers the screen, and the status
// bar's key-state panes follow Caps Lock, Num Lock and the Insert key.
#include "XvfbServer.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/OverwriteMode.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

namespace {

XvfbServer* g_x = nullptr;

QString paneText(TMainForm* form, const char* name)
{
    QLabel* pane = form->findChild<QLabel*>(QString::fromLatin1(name));
    return pane ? pane->text() : QStringLiteral("(no pane)");
}

} // namespace

class TestX11Desktop : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;
    TMainForm* form = nullptr;

private slots:
    void init()
    {
        if (!g_x->isRunning())
            QSKIP(qPrintable(g_x->skipReason()));
        app = std::make_unique<AppFixture>();
        QVERIFY(app->isOpen());
        form = app->mainForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup()
    {
        app.reset();
        form = nullptr;
    }

    // No window manager maximises it: the window itself takes the whole screen.
    void mainWindowCoversTheScreen()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
        QTRY_COMPARE(form->geometry(), QRect(0, 0, 1366, 768));
    }

    void lockPanesFollowTheKeyboard()
    {
        QTRY_COMPARE(paneText(form, "RzKeyStatus1"), QStringLiteral("小写"));
        const QString numBefore = paneText(form, "RzKeyStatus3");
        QVERIFY2(numBefore == QStringLiteral("数字") || numBefore == QStringLiteral("光标"), qPrintable(numBefore));
        QVERIFY(g_x->xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QTRY_COMPARE(paneText(form, "RzKeyStatus1"), QStringLiteral("大写"));
        QVERIFY(g_x->xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
        QTRY_VERIFY(paneText(form, "RzKeyStatus3") != numBefore);
        QVERIFY(g_x->xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QVERIFY(g_x->xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
        QTRY_COMPARE(paneText(form, "RzKeyStatus1"), QStringLiteral("小写"));
        QTRY_COMPARE(paneText(form, "RzKeyStatus3"), numBefore);
    }

    // Insert switches the program to overwrite mode: typed letters replace
    // those after the caret, and the pane says 改写.
    void insertKeySwitchesOverwriting()
    {
        auto* box = new QLineEdit(QStringLiteral("abcdef"), form);
        box->move(300, 300);
        box->show();
        form->activateWindow();
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        box->setCursorPosition(1);
        QCOMPARE(paneText(form, "RzKeyStatus2"), QStringLiteral("插入"));
        QVERIFY(g_x->xdotool({QStringLiteral("key"), QStringLiteral("Insert")}));
        QTRY_COMPARE(paneText(form, "RzKeyStatus2"), QStringLiteral("改写"));
        QVERIFY(g_x->xdotool({QStringLiteral("type"), QStringLiteral("XY")}));
        QTRY_COMPARE(box->text(), QStringLiteral("aXYdef"));
        QVERIFY(g_x->xdotool({QStringLiteral("key"), QStringLiteral("Insert")}));
        QTRY_COMPARE(paneText(form, "RzKeyStatus2"), QStringLiteral("插入"));
        QVERIFY(g_x->xdotool({QStringLiteral("type"), QStringLiteral("Z")}));
        QTRY_COMPARE(box->text(), QStringLiteral("aXYZdef"));
        delete box;
    }
};

int main(int argc, char** argv)
{
    // The server first: the application's platform connects to it.
    XvfbServer x(QStringLiteral("1366x768x24"));
    g_x = &x;
    if (x.isRunning()) {
        qputenv("DISPLAY", x.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication a(argc, argv);
    TestX11Desktop t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_x11_desktop.moc"
