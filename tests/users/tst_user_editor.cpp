// The user table in the record editor: the password column is typed masked,
// stored as its digest and never shown; an empty box keeps the stored digest.
// Each step is checked by logging in through the login dialog.
#include "UserFixture.h"

#include "db/PasswordHash.h"
#include "editor/EditorDataSet.h"
#include "editor/MaskedCellDelegate.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"
#include "users/TLoginFrm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace usertest;

namespace {

bool logsIn(AppFixture& app, const QString& name, const QString& password)
{
    app.script().modalHandlers.push_back([=](QDialog* d) {
        auto* dlg = qobject_cast<TLoginFrm*>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->show();
        dlg->ComboBox1->setEditText(name);
        dlg->Edit1->setText(password);
        dlg->BitBtn1->click();
        return dlg->result();
    });
    return TLoginFrm::showLogin(*app.mainForm()) == QDialog::Accepted;
}

TTabulonFrm* openUsers(AppFixture& app)
{
    TMainForm* form = app.mainForm();
    form->session().CurrentTable = QStringLiteral("Bd_用户注册");
    form->session().CurrentDefTable = QStringLiteral("Bsys_用户注册");
    TTabulonFrm* e = TTabulonFrm::openIn(*form, QStringLiteral("用户注册"));
    if (e)
        e->buildNow();
    return e;
}

// Clicks the grid row of the user, which loads it into the edit area.
void loadUser(TTabulonFrm* e, const QString& name)
{
    QAbstractItemModel* m = e->DBGrid1->model();
    const int nameColumn = e->ADOQuery1->fieldIndex(QStringLiteral("用户名称"));
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, nameColumn).data().toString() == name) {
            e->DBGrid1->setCurrentIndex(m->index(r, nameColumn));
            e->DBGrid1CellClick(m->index(r, nameColumn));
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no row for ") + name));
}

QString digestOf(AppFixture& app, const QString& name)
{
    Query q(app.dm().connectionName());
    q.setSql(QStringLiteral("select 用户密码 from Bd_用户注册 where 用户名称=:A"));
    q.setParam(QStringLiteral("A"), name);
    q.open();
    return q.isEmpty() ? QString() : q.text(0);
}

} // namespace

class TestUserEditor : public QObject {
    Q_OBJECT

private slots:
    void passwordColumn_data() { addBackendRows(); }
    void passwordColumn()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openUsers(app);
        QVERIFY(e && e->isBuilt());
        QLineEdit* password = e->editForField(QStringLiteral("用户密码"));
        QVERIFY(password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        // The grid shows a mask in place of the digest, and the cell takes no typing.
        const int column = e->ADOQuery1->fieldIndex(QStringLiteral("用户密码"));
        const QModelIndex cell = e->DBGrid1->model()->index(0, column);
        auto* masked = qobject_cast<MaskedCellDelegate*>(e->DBGrid1->itemDelegateForColumn(column));
        QVERIFY(masked);
        QCOMPARE(masked->displayText(cell.data(), QLocale()), MaskedCellDelegate::mask());
        e->DBGrid1->setCurrentIndex(cell);
        e->DBGrid1->edit(cell);
        QVERIFY(!e->DBGrid1->viewport()->findChild<QLineEdit*>());

        // Loading admin leaves the box empty; saving admin with it empty keeps the digest.
        const QString adminStored = digestOf(app, QStringLiteral("admin"));
        loadUser(e, QStringLiteral("admin"));
        QCOMPARE(password->text(), QString());
        e->editForField(QStringLiteral("习惯输入法"))->setText(QStringLiteral("拼音"));
        app.script().messages.clear();
        app.mainForm()->SaveBtn1Click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        QCOMPARE(digestOf(app, QStringLiteral("admin")), adminStored);
        QVERIFY(logsIn(app, QStringLiteral("admin"), QString()));

        // A new user added with a typed password logs in with that password.
        e->refreshLayout(true, false);
        e->editForField(QStringLiteral("用户名称"))->setText(QStringLiteral("zhang"));
        QTest::keyClicks(password, QStringLiteral("secret 1"));
        e->editForField(QStringLiteral("查询"))->setText(QStringLiteral("True"));
        app.mainForm()->EditBtn1Click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        // Stored in the database's form (the salted slow form on a database this program made), never as typed.
        QVERIFY(digestOf(app, QStringLiteral("zhang")).startsWith(QStringLiteral("$A1$")));
        QVERIFY(PasswordHash::matches(QStringLiteral("secret 1"), digestOf(app, QStringLiteral("zhang"))));
        Query::exec(app.dm().connectionName(),
                    {QStringLiteral("insert into Bd_5用户菜单权限 (用户名称, 主菜单名称) values ('zhang', '业务数据')")});
        QVERIFY(logsIn(app, QStringLiteral("zhang"), QStringLiteral("secret 1")));
        QVERIFY(!logsIn(app, QStringLiteral("zhang"), QString()));

        // A password typed for a loaded user replaces the digest.
        app.mainForm()->mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        e = openUsers(app);
        QVERIFY(e);
        loadUser(e, QStringLiteral("zhang"));
        QCOMPARE(e->editForField(QStringLiteral("用户密码"))->text(), QString());
        e->editForField(QStringLiteral("用户密码"))->setText(QStringLiteral("新"));
        app.mainForm()->SaveBtn1Click();
        QVERIFY(PasswordHash::matches(QStringLiteral("新"), digestOf(app, QStringLiteral("zhang"))));
        QVERIFY(logsIn(app, QStringLiteral("zhang"), QStringLiteral("新")));
    }
};

QTEST_MAIN(TestUserEditor)
#include "tst_user_editor.moc"
