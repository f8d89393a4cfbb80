// The preferred input method on a private session bus (dbus-daemon) with a
// stand-in for Fcitx 5's controller: a box for Chinese input selects the
// user's method by its name, other boxes and unknown names select nothing,
// and where no framework runs nothing happens and nothing is said.
#include "app/TDM.h"
#include "editor/EditorRig.h"
#include "editor/TTabulonFrm.h"
#include "editor/pickers/InputMethods.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QtTest>

namespace {

// One entry of the InputMethodGroupInfo reply: a method's unique name and a layout text, carried
// on the bus as a structure of two strings by the operators below.
struct GroupItem {
    QString name, layout;
};
// One entry of the AvailableInputMethods reply; the operators below stream the six strings and
// then the bool in declaration order, so the aggregate initialisers in FakeController must follow
// the same order.
struct MethodInfo {
    QString uniqueName, name, nativeName, icon, label, language;
    bool configurable = false;
};

} // namespace

// These declarations let QVariant::fromValue wrap the items and their lists in the replies;
// qDBusRegisterMetaType in initTestCase then ties the types to the streaming operators.
Q_DECLARE_METATYPE(GroupItem)
Q_DECLARE_METATYPE(MethodInfo)

QDBusArgument& operator<<(QDBusArgument& a, const GroupItem& i)
{
    // beginStructure and endStructure make each item one D-Bus structure, so a list of items goes
    // out as an array of structures rather than a flat run of strings.
    a.beginStructure();
    a << i.name << i.layout;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, GroupItem& i)
{
    a.beginStructure();
    a >> i.name >> i.layout;
    a.endStructure();
    return a;
}
// The fields are written in the same order operator>> reads them; changing one without the other
// would shift values between fields on a round trip.
QDBusArgument& operator<<(QDBusArgument& a, const MethodInfo& m)
{
    a.beginStructure();
    a << m.uniqueName << m.name << m.nativeName << m.icon << m.label << m.language << m.configurable;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MethodInfo& m)
{
    a.beginStructure();
    a >> m.uniqueName >> m.name >> m.nativeName >> m.icon >> m.label >> m.language >> m.configurable;
    a.endStructure();
    return a;
}

namespace {

// The bus name startService claims and stopService gives up; kInterface is the only interface
// handleMessage answers.
const QString kService = QStringLiteral("org.fcitx.Fcitx5");
const QString kInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");

// The controller of a framework with the keyboard, 拼音 and 五笔 in its group;
// it answers on a thread of its own and remembers each SetCurrentIM.
class FakeController : public QDBusVirtualObject {
public:
    // Introspection is left empty; calls are routed only by interface and member name in
    // handleMessage.
    QString introspect(const QString&) const override { return {}; }
    // Returns false for other interfaces and unknown members, leaving the message to the
    // connection; otherwise it sends its own reply and returns true.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override
    {
        if (m.interface() != kInterface)
            return false;
        QDBusMessage reply;
        const QString member = m.member();
        if (member == QLatin1String("CurrentInputMethodGroup")) {
            reply = m.createReply(QStringLiteral("默认"));
        } else if (member == QLatin1String("InputMethodGroupInfo")) {
            const QList<GroupItem> items{{QStringLiteral("keyboard-us"), QString()},
                                         {QStringLiteral("pinyin"), QString()},
                                         {QStringLiteral("wbx"), QString()}};
            // createReply with a QVariantList makes one reply argument per element: here a layout
            // text followed by the list of group items.
            reply = m.createReply(QVariantList{QStringLiteral("us"), QVariant::fromValue(items)});
        } else if (member == QLatin1String("AvailableInputMethods")) {
            // The three methods in the same order as the group, so index 1 is pinyin, as
            // methodsAndNames expects; the display names are what idFor matches against.
            const QList<MethodInfo> methods{
                {QStringLiteral("keyboard-us"), QStringLiteral("键盘 - 英语(美国)"), {}, {}, {}, QStringLiteral("en"), false},
                {QStringLiteral("pinyin"), QStringLiteral("拼音"), {}, {}, {}, QStringLiteral("zh_CN"), true},
                {QStringLiteral("wbx"), QStringLiteral("五笔字型"), {}, {}, {}, QStringLiteral("zh_CN"), true}};
            reply = m.createReply(QVariantList{QVariant::fromValue(methods)});
        } else if (member == QLatin1String("SetCurrentIM")) {
            // SetCurrentIM is recorded on the service thread while takeSelected runs on the test
            // thread, so both take the mutex.
            QMutexLocker lock(&mutex);
            // value(0) yields an empty QVariant when the call carries no argument, which is
            // recorded as an empty string.
            selected << m.arguments().value(0).toString();
            reply = m.createReply();
        } else {
            return false;
        }
        bus.send(reply);
        return true;
    }
    QStringList takeSelected()
    {
        QMutexLocker lock(&mutex);
        // Hands back the names recorded since the last call and leaves the list empty, so each
        // test compares only what its own steps selected.
        return std::exchange(selected, {});
    }

private:
    QMutex mutex;
    QStringList selected;
};

// main points g_bus at the dbus-daemon process; g_busAddress stays empty when the daemon could not
// be started or read, and initTestCase then skips.
QProcess* g_bus = nullptr;
QString g_busAddress;

} // namespace

class TestInputMethods : public QObject {
    Q_OBJECT

    QThread serviceThread;
    // Created in initTestCase and deleted in cleanupTestCase only after the service thread has
    // stopped, so no message reaches a deleted object.
    FakeController* controller = nullptr;

    // Opens a connection of its own named "fake-fcitx", registers the controller at /controller
    // and then claims the service name; fails if either step fails.
    bool startService()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(g_busAddress, QStringLiteral("fake-fcitx"));
        return bus.registerVirtualObject(QStringLiteral("/controller"), controller) && bus.registerService(kService);
    }
    void stopService()
    {
        // Finds the connection startService opened by its name; the service name goes first so
        // clients find no framework, then the object.
        QDBusConnection bus(QStringLiteral("fake-fcitx"));
        bus.unregisterService(kService);
        bus.unregisterObject(QStringLiteral("/controller"));
    }

private slots:
    void initTestCase()
    {
        // An empty address means main found no dbus-daemon, so the whole class is skipped instead
        // of failing.
        if (g_busAddress.isEmpty())
            QSKIP("dbus-daemon is not installed (package dbus-daemon): the input-method switch was not tested");
        // Both the items and their lists are registered, since the replies carry lists; this must
        // happen before the first reply is marshalled.
        qDBusRegisterMetaType<GroupItem>();
        qDBusRegisterMetaType<QList<GroupItem>>();
        qDBusRegisterMetaType<MethodInfo>();
        qDBusRegisterMetaType<QList<MethodInfo>>();
        controller = new FakeController;
        // The controller moves to serviceThread before the thread starts, so it answers while the
        // test thread waits in a blocking call to it.
        controller->moveToThread(&serviceThread);
        serviceThread.start();
        QVERIFY(startService());
    }
    void cleanupTestCase()
    {
        if (g_busAddress.isEmpty())
            return;
        // Name and object are dropped, the thread is stopped and only then the controller is
        // deleted.
        stopService();
        serviceThread.quit();
        serviceThread.wait();
        delete controller;
    }

    void methodsAndNames()
    {
        // installed() lists the three methods in the controller's order; idFor matches the display
        // name or the framework's id, ignoring surrounding spaces and case as " PinYin " shows,
        // and gives an empty id for unknown or empty names.
        const QList<InputMethods::Entry> methods = InputMethods::installed();
        QCOMPARE(methods.size(), 3);
        QCOMPARE(methods.at(1).id, QStringLiteral("pinyin"));
        QCOMPARE(methods.at(1).name, QStringLiteral("拼音"));
        QCOMPARE(InputMethods::idFor(QStringLiteral("五笔字型"), methods), QStringLiteral("wbx"));
        QCOMPARE(InputMethods::idFor(QStringLiteral(" PinYin "), methods), QStringLiteral("pinyin"));
        QCOMPARE(InputMethods::idFor(QStringLiteral("微软拼音"), methods), QString());
        QCOMPARE(InputMethods::idFor(QString(), methods), QString());
    }

    // The editor's boxes: Chinese input selects the user's method when the box
    // takes the focus; a box without Chinese input, a method the framework
    // lacks and an empty preference select nothing.
    void editorBoxSelectsThePreferredMethod_data()
    {
        // Each row: the preferred method, whether the field asks for Chinese input, and the
        // SetCurrentIM calls expected on focus.
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("拼音") << QStringLiteral("拼音") << true << QStringList{QStringLiteral("pinyin")};
        QTest::newRow("by the framework's name") << QStringLiteral("wbx") << true << QStringList{QStringLiteral("wbx")};
        QTest::newRow("no Chinese input") << QStringLiteral("拼音") << false << QStringList{};
        QTest::newRow("not installed") << QStringLiteral("微软拼音") << true << QStringList{};
        QTest::newRow("no preference") << QString() << true << QStringList{};
    }
    void editorBoxSelectsThePreferredMethod()
    {
        QFETCH(QString, preferred);
        QFETCH(bool, chinese);
        QFETCH(QStringList, selected);
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        // The fourth argument of EditorRig::field gives the field Chinese input or not, as the
        // data row says.
        EditorRig::createTable(app, QStringLiteral("输入"),
                               {EditorRig::field(QStringLiteral("名称"), QStringLiteral("VarChar"), true, chinese)});
        // The preference is set before the editor opens, since the box reads it when it takes the
        // focus.
        app.mainForm()->session().PreferredIme = preferred;
        app.mainForm()->show();
        // Waits for an active window, since setFocus only gives a widget the focus inside an
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(app.mainForm()));
        TTabulonFrm* e = EditorRig::open(app, QStringLiteral("输入"));
        QVERIFY(e && e->FieldEdits.size() == 1);
        // Drops any selection made while the editor opened, so only the focus change is counted.
        controller->takeSelected();
        app.script().messages.clear();   // what the main window said on starting
        e->FieldEdits.first()->setFocus();
        QTRY_VERIFY(e->FieldEdits.first()->hasFocus());
        // The switch happens ImeSwitchDelayMs after the focus change; the extra 300 ms leaves room
        // for the call to reach the service thread.
        QTest::qWait(TTabulonFrm::ImeSwitchDelayMs + 300);
        QCOMPARE(controller->takeSelected(), selected);
        // Neither a switch nor a missing method makes the box show any message.
        QVERIFY(app.script().messages.empty());
    }

    // Without a framework the box works as before and nothing is said.
    void noFrameworkNothingHappens()
    {
        // With the name gone, installed() is empty and select returns false; startService restores
        // the framework for any later test.
        stopService();
        QVERIFY(InputMethods::installed().isEmpty());
        QVERIFY(!InputMethods::select(QStringLiteral("拼音")));
        QVERIFY(startService());
    }
};

int main(int argc, char** argv)
{
    // A session bus of the test's own, before anything in the process uses one.
    QProcess bus;
    // --print-address=1 writes the new bus's address to standard output, read below as its first
    // line; --nofork keeps the daemon the QProcess child, so terminate stops it.
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address=1")});
    // Without dbus-daemon waitForStarted fails, g_busAddress stays empty and initTestCase skips.
    if (bus.waitForStarted(5000) && bus.waitForReadyRead(10000)) {
        g_busAddress = QString::fromUtf8(bus.readLine()).trimmed();
        // Set before QApplication exists, so every session-bus connection in the process reaches
        // the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.toUtf8());
    }
    g_bus = &bus;
    int result = 0;
    {
        // The application and test object live in this block, so they are gone before the daemon
        // is stopped.
        QApplication a(argc, argv);
        TestInputMethods t;
        result = QTest::qExec(&t, argc, argv);
    }
    bus.terminate();
    bus.waitForFinished(5000);
    return result;
}
#include "test_input_methods.moc"
