// The login against VIEW11: rights and groups shown per user, refusals, the
// keys of the dialog, leaving it, and switching user from the main window.
#include "UserFixture.h"

#include "mainwin/TMainForm.h"
#include "app/host/ToolbarCommands.h"
#include "platform/IniFile.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"
#include "users/TLoginFrm.h"
#include "db/PasswordHash.h"
#include "db/UserLogin.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace usertest;

namespace {

const QString kRefused = QStringLiteral("您输入的用户名或密码不正确,请重新输入!");

// Shows the login through the scripted modal show: types the name and the
// password, presses "登录" and hands the dialog to check (if given) while it
// is still there. Returns the dialog's result.
int login(AppFixture& app, const QString& name, const QString& password,
          const std::function<void(TLoginFrm*)>& check = {})
{
    app.script().modalHandlers.push_back([=](QDialog* d) {
        auto* dlg = qobject_cast<TLoginFrm*>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->show();
        dlg->ComboBox1->setEditText(name);
        dlg->Edit1->setText(password);
        dlg->BitBtn1->click();
        if (check)
            check(dlg);
        return dlg->result();
    });
    return TLoginFrm::showLogin(*app.mainForm());
}

QStringList shownRightButtons(TMainForm* form)
{
    QStringList shown;
    for (const ToolbarCommand& c : toolbarCommands())
        if (!c.right.isEmpty() && form->isToolButtonShown(c.objectName))
            shown << c.objectName;
    return shown;
}

QStringList shownGroups(TMainForm* form)
{
    QStringList shown;
    for (QWidget* g : form->MenuGroups)
        if (form->isMenuGroupShown(g))
            shown << form->menuGroupCaption(g);
    return shown;
}

QString firstLogText(TDM& dm)
{
    Query q(dm.connectionName());
    q.setSql(QStringLiteral("select 原始记录 from Bd_系统日志 order by 编号"));
    q.open();
    return q.isEmpty() ? QStringLiteral("(none)") : q.text(0);
}

QString operatorPane(TMainForm* form)
{
    return form->findChild<QLabel*>(QStringLiteral("RzFieldStatus3"))->text();
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    void adminLogsInWithTheEmptyPassword_data() { addBackendRows(); }
    void adminLogsInWithTheEmptyPassword()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        app.mainForm()->setOperator(QString());
        QCOMPARE(login(app, QStringLiteral("admin"), QString()), int(QDialog::Accepted));
        TMainForm* form = app.mainForm();
        QCOMPARE(form->session().OperatorName, QStringLiteral("admin"));
        QCOMPARE(operatorPane(form), QStringLiteral("当前操作人:admin"));
        QCOMPARE(shownRightButtons(form).size(), 10);
        QCOMPARE(shownGroups(form).size(), form->MenuGroups.size());
        QCOMPARE(logLines(app.dm()), QStringList{QStringLiteral("admin/登录")});
        QVERIFY(app.script().messages.empty());
    }

    // A user with two rights and one group sees exactly those; nothing of the
    // user logged in before survives.
    void rightsAndGroupsFollowTheUser_data() { addBackendRows(); }
    void rightsAndGroupsFollowTheUser()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("abc"), {QStringLiteral("查询"), QStringLiteral("导出")},
                {QStringLiteral("业务数据")}, QStringLiteral("拼音"));
        QCOMPARE(login(app, QStringLiteral("admin"), QString()), int(QDialog::Accepted));
        QCOMPARE(login(app, QStringLiteral("zhang"), QStringLiteral("abc")), int(QDialog::Accepted));
        TMainForm* form = app.mainForm();
        QCOMPARE(shownRightButtons(form), (QStringList{QStringLiteral("ViewBtn1"), QStringLiteral("ExportBtn1")}));
        QCOMPARE(shownGroups(form), QStringList{QStringLiteral("业务数据")});
        for (const QString& always : {QStringLiteral("BtnSecurity"), QStringLiteral("FirstRecordBtn"),
                                      QStringLiteral("BtnRefresh"), QStringLiteral("HelpBtn1"), QStringLiteral("BtnExit")})
            QVERIFY2(form->isToolButtonShown(always), qPrintable(always));
        QCOMPARE(form->session().OperatorName, QStringLiteral("zhang"));
        QCOMPARE(form->session().PreferredIme, QStringLiteral("拼音"));
        QCOMPARE(operatorPane(form), QStringLiteral("当前操作人:zhang"));
        QCOMPARE(logLines(app.dm()).last(), QStringLiteral("zhang/登录"));
    }

    // Each refusal shows the message, empties and focuses the password box and
    // keeps the dialog open; the right password then still gets in.
    void refusals_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        const QString quoteTrick = QStringLiteral("' or '1'='1");
        for (int b : {int(Backend::Sqlite), int(Backend::Postgres)}) {
            const char* engine = b == int(Backend::Sqlite) ? "sqlite" : "postgresql";
            QTest::addRow("%s: wrong password", engine) << b << QStringLiteral("zhang") << QStringLiteral("abd");
            QTest::addRow("%s: trailing blank", engine) << b << QStringLiteral("zhang") << QStringLiteral("abc ");
            QTest::addRow("%s: no VIEW11 row", engine) << b << QStringLiteral("li") << QStringLiteral("abc");
            QTest::addRow("%s: quotes in the name", engine) << b << quoteTrick << QString();
            QTest::addRow("%s: quotes in both", engine) << b << quoteTrick << quoteTrick;
            QTest::addRow("%s: comment in the name", engine) << b << QStringLiteral("admin'--") << QStringLiteral("x");
        }
    }
    void refusals()
    {
        QFETCH(int, backend);
        QFETCH(QString, name);
        QFETCH(QString, password);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("abc"), {QStringLiteral("查询")}, {QStringLiteral("业务数据")});
        addUser(app.dm(), QStringLiteral("li"), QStringLiteral("abc"), {QStringLiteral("查询")}, {});
        app.mainForm()->setOperator(QStringLiteral("before"));
        bool checked = false;
        const int result = login(app, name, password, [&](TLoginFrm* dlg) {
            QVERIFY(dlg->isVisible());
            QCOMPARE(app.script().messages.size(), size_t(1));
            QCOMPARE(app.script().last()->text, kRefused);
            QCOMPARE(app.script().last()->caption, QStringLiteral("警告"));
            QVERIFY(dlg->Edit1->text().isEmpty());
            QCOMPARE(dlg->focusWidget(), dlg->Edit1);
            checked = true;
        });
        QVERIFY(checked);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(app.mainForm()->session().OperatorName, QStringLiteral("before"));
        QVERIFY(shownRightButtons(app.mainForm()).isEmpty());
        QVERIFY(shownGroups(app.mainForm()).isEmpty());
        // The failure is logged with the name as typed (as far as the column
        // holds it) and never the password.
        QCOMPARE(logLines(app.dm()), QStringList{name.left(20) + QStringLiteral("/登录失败")});
        QCOMPARE(firstLogText(app.dm()), QString());
    }

    // Repeated failures make the next attempt wait: from the third failure in
    // a row the login button rests a second, then longer; a success ends the row.
    void repeatedFailuresWait()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("abc"), {QStringLiteral("查询")}, {QStringLiteral("业务数据")});
        const int result = login(app, QStringLiteral("Zhang"), QStringLiteral("x1"), [&](TLoginFrm* dlg) {
            QVERIFY(dlg->BitBtn1->isEnabled());
            dlg->Edit1->setText(QStringLiteral("x2"));
            dlg->BitBtn1->click();
            QVERIFY(dlg->BitBtn1->isEnabled());
            dlg->Edit1->setText(QStringLiteral("x3"));
            dlg->BitBtn1->click();
            QVERIFY(!dlg->BitBtn1->isEnabled());
            QCOMPARE(app.script().last()->text,
                     kRefused + QStringLiteral("\n\n登录失败的次数太多，请1秒后再试。"));
            // A click while it rests checks nothing and logs nothing.
            dlg->Edit1->setText(QStringLiteral("abc"));
            QTest::keyClick(dlg->Edit1, Qt::Key_Return);
            QCOMPARE(app.script().messages.size(), size_t(3));
            QTRY_VERIFY_WITH_TIMEOUT(dlg->BitBtn1->isEnabled(), 3000);
            dlg->BitBtn1->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(logLines(app.dm()), (QStringList{QStringLiteral("Zhang/登录失败"), QStringLiteral("Zhang/登录失败"),
                                                  QStringLiteral("Zhang/登录失败"), QStringLiteral("zhang/登录")}));
        QCOMPARE(UserLogin::failuresInRow(app.dm().connectionName(), QStringLiteral("zhang")), 0);
        QCOMPARE(UserLogin::delayMs(2), 0);
        QCOMPARE(UserLogin::delayMs(4), 2000);
        QCOMPARE(UserLogin::delayMs(50), 30000);
    }

    // A user whose password is still an MD5 digest gets the salted slow form
    // at the next successful login where the database keeps that form; where
    // 系统参数 keeps MD5 for older clients, the digest stays.
    void digestUpgradedAtLogin_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("keepMd5");
        for (int b : {int(Backend::Sqlite), int(Backend::Postgres)}) {
            const char* engine = b == int(Backend::Sqlite) ? "sqlite" : "postgresql";
            QTest::addRow("%s: slow form", engine) << b << QString();
            QTest::addRow("%s: MD5 kept", engine) << b << QStringLiteral("1");
        }
    }
    void digestUpgradedAtLogin()
    {
        QFETCH(int, backend);
        QFETCH(QString, keepMd5);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        if (!keepMd5.isEmpty()) {
            IniFile ini(app.dm().appFile(QStringLiteral("\\Option.ini")));
            ini.writeString(QStringLiteral("Password"), QStringLiteral("KeepMD5"), keepMd5);
        }
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("abc"), {QStringLiteral("查询")},
                {QStringLiteral("业务数据"), QStringLiteral("工具")});
        const QString md5 = TextUtil::passwordDigest(QStringLiteral("abc"));
        QCOMPARE(login(app, QStringLiteral("zhang"), QStringLiteral("abd")), int(QDialog::Rejected));
        QCOMPARE(digestsOf(app.dm(), QStringLiteral("zhang")), QStringList{md5});   // a failure changes nothing
        QCOMPARE(login(app, QStringLiteral("ZHANG"), QStringLiteral("abc")), int(QDialog::Accepted));
        const QStringList stored = digestsOf(app.dm(), QStringLiteral("zhang"));
        QCOMPARE(stored.size(), 1);
        if (keepMd5.isEmpty()) {
            QCOMPARE(PasswordHash::formOf(stored[0]), std::optional(PasswordHash::Form::Argon2id));
            QVERIFY(stored[0].size() <= 50);
            QVERIFY(PasswordHash::matches(QStringLiteral("abc"), stored[0]));
        } else {
            QCOMPARE(stored, QStringList{md5});
        }
        // Either way the same password logs in again, with the user's groups.
        QCOMPARE(login(app, QStringLiteral("zhang"), QStringLiteral("abc")), int(QDialog::Accepted));
        QCOMPARE(shownGroups(app.mainForm()).size(), 2);
    }

    void wrongPasswordThenRightOne()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("abc"), {QStringLiteral("查询")}, {QStringLiteral("业务数据")});
        const int result = login(app, QStringLiteral("zhang"), QStringLiteral("x"), [](TLoginFrm* dlg) {
            dlg->Edit1->setText(QStringLiteral("abc"));
            dlg->BitBtn1->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(app.mainForm()->session().OperatorName, QStringLiteral("zhang"));
    }

    // Names match in any letter case on every engine; the operator is the name as stored.
    void nameInAnotherLetterCase_data() { addBackendRows(); }
    void nameInAnotherLetterCase()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("Zhang"), QStringLiteral("abc"), {QStringLiteral("保存")}, {QStringLiteral("工具")});
        QCOMPARE(login(app, QStringLiteral("ZHANG"), QStringLiteral("abc")), int(QDialog::Accepted));
        QCOMPARE(app.mainForm()->session().OperatorName, QStringLiteral("Zhang"));
        QCOMPARE(operatorPane(app.mainForm()), QStringLiteral("当前操作人:Zhang"));
        QCOMPARE(shownRightButtons(app.mainForm()), QStringList{QStringLiteral("SaveBtn1")});
        QCOMPARE(login(app, QStringLiteral("ADMIN"), QString()), int(QDialog::Accepted));
        QCOMPARE(app.mainForm()->session().OperatorName, QStringLiteral("admin"));
    }

    // Showing the dialog: texts from Option.ini, names without "admin" in any
    // case (a name stored twice listed twice), every right and group hidden.
    void showingTheDialog()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        {
            IniFile ini(app.appDir() + QStringLiteral("/Option.ini"));
            ini.writeString(QStringLiteral("标题"), QStringLiteral("标题"), QStringLiteral("油库管理系统"));
            ini.writeString(QStringLiteral("About"), QStringLiteral("Company"), QStringLiteral("某某石化公司"));
            ini.writeString(QStringLiteral("About"), QStringLiteral("URl"), QStringLiteral("www.example.com"));
            ini.writeString(QStringLiteral("About"), QStringLiteral("Tel"), QStringLiteral("电话：010-1234567"));
            ini.writeString(QStringLiteral("About"), QStringLiteral("Mobile"), QStringLiteral("手机：13800000000"));
            QVERIFY(ini.flush());
        }
        addUser(app.dm(), QStringLiteral("wang"), QString(), {}, {QStringLiteral("工具")});
        addUser(app.dm(), QStringLiteral("Admin"), QString(), {}, {});
        addUser(app.dm(), QStringLiteral("wang"), QString(), {}, {});
        QSize size;
        bool frameless = false;
        QStringList texts, names, hints, hiddenRights, hiddenGroups;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        app.script().modalHandlers.push_back([&](QDialog* d) {
            auto* dlg = qobject_cast<TLoginFrm*>(d);
            dlg->show();
            size = dlg->size();
            frameless = dlg->windowFlags().testFlag(Qt::FramelessWindowHint);
            for (QLabel* l : {dlg->Label1, dlg->Label4, dlg->Label5, dlg->Label6, dlg->Label7})
                texts << l->text();
            for (int i = 0; i < dlg->ComboBox1->count(); ++i)
                names << dlg->ComboBox1->itemText(i);
            hints << dlg->ComboBox1->toolTip() << dlg->Edit1->toolTip();
            echo = dlg->Edit1->echoMode();
            hiddenRights = shownRightButtons(app.mainForm());
            hiddenGroups = shownGroups(app.mainForm());
            return int(QDialog::Rejected);
        });
        TLoginFrm::showLogin(*app.mainForm());
        QCOMPARE(size, QSize(718, 403));
        QVERIFY(frameless);
        QCOMPARE(texts, (QStringList{QStringLiteral("油库管理系统"), QStringLiteral("某某石化公司"),
                                     QStringLiteral("www.example.com"), QStringLiteral("电话：010-1234567"),
                                     QStringLiteral("手机：13800000000")}));
        QCOMPARE(names, (QStringList{QStringLiteral("wang"), QStringLiteral("wang")}));
        QCOMPARE(hints, (QStringList{QStringLiteral("初始用户名为admin"), QStringLiteral("用户初始密码为空")}));
        QCOMPARE(echo, QLineEdit::Password);
        QVERIFY(hiddenRights.isEmpty());
        QVERIFY(hiddenGroups.isEmpty());
    }

    // Return: in the name box it moves on, in the password box it logs in.
    void returnKey()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("abc"), {}, {QStringLiteral("工具")});
        app.script().modalHandlers.push_back([&](QDialog* d) {
            auto* dlg = qobject_cast<TLoginFrm*>(d);
            dlg->show();
            dlg->activateWindow();
            dlg->ComboBox1->setEditText(QStringLiteral("zhang"));
            QTest::keyClick(dlg->ComboBox1->focusWidget() ? dlg->ComboBox1->focusWidget() : dlg->ComboBox1, Qt::Key_Return);
            if (dlg->focusWidget() != dlg->Edit1)
                return -1;
            QTest::keyClicks(dlg->Edit1, QStringLiteral("abc"));
            QTest::keyClick(dlg->Edit1, Qt::Key_Return);
            return dlg->result();
        });
        QCOMPARE(TLoginFrm::showLogin(*app.mainForm()), int(QDialog::Accepted));
        QCOMPARE(app.mainForm()->session().OperatorName, QStringLiteral("zhang"));
    }

    // "退出" closes the login; no right and no group stays shown, the operator stays.
    void leavingTheLogin()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        app.script().modalHandlers.push_back([](QDialog* d) {
            auto* dlg = qobject_cast<TLoginFrm*>(d);
            dlg->show();
            dlg->BitBtn2->click();
            return dlg->isVisible() ? -1 : dlg->result();
        });
        QCOMPARE(TLoginFrm::showLogin(*app.mainForm()), int(QDialog::Rejected));
        QCOMPARE(app.mainForm()->session().OperatorName, QStringLiteral("admin"));
        QVERIFY(shownRightButtons(app.mainForm()).isEmpty());
        QVERIFY(shownGroups(app.mainForm()).isEmpty());
        QVERIFY(logLines(app.dm()).isEmpty());
    }

    // Switching user closes the open editor and logs "切换" for the old
    // operator before the new login's "登录".
    void switchUser_data() { addBackendRows(); }
    void switchUser()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("abc"), {QStringLiteral("打印")}, {QStringLiteral("工具")});
        TMainForm* form = app.mainForm();
        QPointer<QMdiSubWindow> child = form->mdiArea()->addSubWindow(new QWidget);
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->show();
        app.script().modalHandlers.push_back([&](QDialog* d) {
            auto* dlg = qobject_cast<TLoginFrm*>(d);
            if (child && child->isVisible())
                return -1;   // the editor must be closed before the login shows
            dlg->show();
            dlg->ComboBox1->setEditText(QStringLiteral("zhang"));
            dlg->Edit1->setText(QStringLiteral("abc"));
            dlg->BitBtn1->click();
            return dlg->result();
        });
        form->toolButton(QStringLiteral("BtnSecurity"))->click();
        QVERIFY(app.script().modalHandlers.empty());
        QCOMPARE(app.script().shownDialogs, QStringList{QStringLiteral("LoginFrm")});
        QCOMPARE(form->session().OperatorName, QStringLiteral("zhang"));
        QCOMPARE(shownRightButtons(form), QStringList{QStringLiteral("PrintBtn1")});
        QCOMPARE(logLines(app.dm()), (QStringList{QStringLiteral("admin/切换"), QStringLiteral("zhang/登录")}));
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
