// The change of password: its three messages, the trim of the new boxes, the
// stored digest and the log row naming the logged-in operator.
#include "UserFixture.h"

#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"
#include "users/TPasswordFrm.h"
#include "db/PasswordHash.h"
#include "db/PasswordPolicy.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace usertest;

class TestPassword : public QObject {
    Q_OBJECT

    // A shown dialog with the boxes filled and "确定(&A)" pressed.
    static void submit(TPasswordFrm& dlg, const QString& name, const QString& old, const QString& fresh,
                       const QString& again)
    {
        dlg.ComboBox1->setEditText(name);
        dlg.Edit1->setText(old);
        dlg.Edit2->setText(fresh);
        dlg.Edit3->setText(again);
        dlg.RzBitBtn1->click();
    }

private slots:
    void listsEveryStoredName()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QString(), {}, {});
        addUser(app.dm(), QString(), QString(), {}, {});
        TPasswordFrm dlg(app.host());
        dlg.show();
        QStringList names;
        for (int i = 0; i < dlg.ComboBox1->count(); ++i)
            names << dlg.ComboBox1->itemText(i);
        QCOMPARE(names, (QStringList{QStringLiteral("admin"), QStringLiteral("zhang")}));
        QCOMPARE(dlg.RzBitBtn1->text(), QStringLiteral("确定(&A)"));
        QCOMPARE(dlg.RzBitBtn2->text(), QStringLiteral("关闭(&C)"));
        QCOMPARE(dlg.Edit1->echoMode(), QLineEdit::Normal);
        QCOMPARE(dlg.Edit2->echoMode(), QLineEdit::Password);
    }

    // The new passwords, trimmed, differ: both emptied, focus on the confirmation.
    void newPasswordsDiffer()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("old"), {}, {});
        TPasswordFrm dlg(app.host());
        dlg.show();
        submit(dlg, QStringLiteral("zhang"), QStringLiteral("old"), QStringLiteral(" a "), QStringLiteral("b"));
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("您输入的验证密码不一致,请重新输入!")});
        QCOMPARE(app.script().last()->caption, QStringLiteral("警告"));
        QVERIFY(dlg.Edit2->text().isEmpty() && dlg.Edit3->text().isEmpty());
        QCOMPARE(dlg.Edit1->text(), QStringLiteral("old"));
        QCOMPARE(dlg.focusWidget(), dlg.Edit3);
        QCOMPARE(digestsOf(app.dm(), QStringLiteral("zhang")), QStringList{TextUtil::passwordDigest(QStringLiteral("old"))});
        QCOMPARE(app.logRows(QStringLiteral("修改密码")), 0);
    }

    // The old password is used as typed: a blank after it is wrong.
    void wrongOldPassword_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("old");
        for (int b : {int(Backend::Sqlite), int(Backend::Postgres)}) {
            const char* engine = b == int(Backend::Sqlite) ? "sqlite" : "postgresql";
            QTest::addRow("%s: wrong", engine) << b << QStringLiteral("zhang") << QStringLiteral("olx");
            QTest::addRow("%s: blank after", engine) << b << QStringLiteral("zhang") << QStringLiteral("old ");
            QTest::addRow("%s: quotes in the name", engine) << b << QStringLiteral("' or '1'='1") << QStringLiteral("old");
        }
    }
    void wrongOldPassword()
    {
        QFETCH(int, backend);
        QFETCH(QString, name);
        QFETCH(QString, old);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("old"), {}, {});
        TPasswordFrm dlg(app.host());
        dlg.show();
        submit(dlg, name, old, QStringLiteral("new"), QStringLiteral("new"));
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("您输入的旧密码不正确,请重新输入!")});
        QCOMPARE(app.script().last()->caption, QStringLiteral("警告"));
        QVERIFY(dlg.Edit1->text().isEmpty());
        QCOMPARE(dlg.focusWidget(), dlg.Edit1);
        QCOMPARE(digestsOf(app.dm(), QStringLiteral("zhang")), QStringList{TextUtil::passwordDigest(QStringLiteral("old"))});
        QCOMPARE(app.logRows(QStringLiteral("修改密码")), 0);
    }

    // Blanks around the new password go; every row of the name (in any letter
    // case) gets the new digest; the log names the logged-in operator.
    void passwordChanged_data() { addBackendRows(); }
    void passwordChanged()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        addUser(app.dm(), QStringLiteral("zhang"), QString(), {}, {});
        addUser(app.dm(), QStringLiteral("zhang"), QString(), {}, {});
        addUser(app.dm(), QStringLiteral("li"), QString(), {}, {});
        app.mainForm()->setOperator(QStringLiteral("admin"));
        TPasswordFrm dlg(app.host());
        dlg.show();
        submit(dlg, QStringLiteral("ZHANG"), QString(), QStringLiteral("  新密码 1 "), QStringLiteral(" 新密码 1\t"));
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("您的新密码修改成功！请您切记！")});
        QCOMPARE(app.script().last()->caption, QStringLiteral("警告"));
        QCOMPARE(dlg.Edit2->text(), QStringLiteral("新密码 1"));
        QCOMPARE(dlg.Edit3->text(), QStringLiteral("新密码 1"));
        // A database this program created stores the salted slow form.
        const QStringList stored = digestsOf(app.dm(), QStringLiteral("zhang"));
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0], stored[1]);
        QCOMPARE(PasswordHash::formOf(stored[0]), std::optional(PasswordHash::Form::Argon2id));
        QVERIFY(PasswordHash::matches(QStringLiteral("新密码 1"), stored[0]));
        QCOMPARE(digestsOf(app.dm(), QStringLiteral("li")), QStringList{TextUtil::passwordDigest(QString())});
        QCOMPARE(logLines(app.dm()), QStringList{QStringLiteral("admin/修改密码")});
        QVERIFY(dlg.isVisible());   // stays open after a change
    }

    // Where 系统参数 keeps MD5 for older clients, the new password is stored as the digest.
    void md5KeptForOlderClients()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        {
            IniFile ini(app.dm().appFile(QStringLiteral("\\Option.ini")));
            ini.writeBool(PasswordPolicy::kSection, PasswordPolicy::kKey, true);
        }
        addUser(app.dm(), QStringLiteral("zhang"), QStringLiteral("old"), {}, {});
        TPasswordFrm dlg(app.host());
        dlg.show();
        submit(dlg, QStringLiteral("zhang"), QStringLiteral("old"), QStringLiteral("新"), QStringLiteral("新"));
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("您的新密码修改成功！请您切记！")});
        QCOMPARE(digestsOf(app.dm(), QStringLiteral("zhang")), QStringList{TextUtil::passwordDigest(QStringLiteral("新"))});
    }
};

QTEST_MAIN(TestPassword)
#include "tst_password.moc"
