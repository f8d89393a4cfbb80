// Every window fits the screen it opens on, at 1366x768 and up (the screen
// size comes from TABULON_TEST_SCREEN): each lies within the screen's free
// area and is at least as large as its content needs; the main window and the
// lane console are maximised; the record editor scrolls its edit area rather
// than pushing the grid or its buttons out of the window.
#include "app/TDM.h"
#include "app/dispatch/MenuDispatch.h"
#include "editor/EditorRig.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "restore/TForm1.h"
#include "support/AppFixture.h"
#include "users/TLoginFrm.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

QRect freeArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Why a shown window does not fit, or an empty text.
QString misfit(const QWidget* w)
{
    const QString name = QString::fromLatin1(w->metaObject()->className());
    if (!freeArea().contains(w->frameGeometry()))
        return QStringLiteral("%1: frame %2,%3 %4x%5 leaves the screen")
            .arg(name)
            .arg(w->frameGeometry().x())
            .arg(w->frameGeometry().y())
            .arg(w->frameGeometry().width())
            .arg(w->frameGeometry().height());
    const QSize need = w->minimumSizeHint();
    if (need.width() > w->width() || need.height() > w->height())
        return QStringLiteral("%1: %2x%3 cuts its content (%4x%5)")
            .arg(name)
            .arg(w->width())
            .arg(w->height())
            .arg(need.width())
            .arg(need.height());
    return {};
}

QList<FieldDef> fields(int count)
{
    QList<FieldDef> defs;
    for (int i = 0; i < count; ++i)
        defs << EditorRig::field(QStringLiteral("字段%1").arg(i + 1),
                                 i % 4 == 3 ? QStringLiteral("DateTime") : QStringLiteral("VarChar"));
    return defs;
}

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT

    // Handles the next modal show: the window is shown as the real show would,
    // checked, and closed.
    void expectWindow(AppFixture& app, QStringList& shown, QStringList& failures)
    {
        app.script().modalHandlers.push_back([&shown, &failures](QDialog* d) {
            d->show();
            QTest::qWait(50);
            shown << QString::fromLatin1(d->metaObject()->className());
            if (const QString why = misfit(d); !why.isEmpty())
                failures << why;
            d->hide();
            return int(QDialog::Rejected);
        });
    }

private slots:
    void mainWindowFillsTheScreen()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        TMainForm* form = app.mainForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(form->isMaximized());
        QCOMPARE(form->frameGeometry(), freeArea());
        QCOMPARE(misfit(form), QString());
        // The toolbar's buttons are 40 pixels high.
        QCOMPARE(form->toolButton(QStringLiteral("SaveBtn1"))->height(), 40);
    }

    // Ten fields fit; sixty fields scroll in the edit area and leave the grid its rows.
    void editorFitsItsArea_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("ten fields") << 10;
        QTest::newRow("sixty fields") << 60;
    }
    void editorFitsItsArea()
    {
        QFETCH(int, count);
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        TMainForm* form = app.mainForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        EditorRig::createTable(app, QStringLiteral("宽表"), fields(count));
        TTabulonFrm* e = EditorRig::open(app, QStringLiteral("宽表"));
        QVERIFY(e);
        QTest::qWait(50);
        QMdiSubWindow* sub = form->mdiArea()->currentSubWindow();
        QVERIFY(sub && sub->isMaximized());
        QVERIFY(form->mdiArea()->viewport()->rect().contains(sub->geometry()));
        QVERIFY(e->minimumSizeHint().width() <= e->width());
        // 关闭 and the grid lie inside the window.
        QVERIFY(e->rect().contains(QRect(e->RzBmpButton1->mapTo(e, QPoint()), e->RzBmpButton1->size())));
        QVERIFY(e->DBGrid1->height() >= TTabulonFrm::MinimumGridHeight);
        QVERIFY(e->RzTabControl1->geometry().bottom() <= e->rect().bottom());
        // Every edit box can be scrolled into view.
        auto* scroll = e->findChild<QScrollArea*>(QStringLiteral("EditScroll"));
        QVERIFY(scroll);
        QLineEdit* last = e->FieldEdits.last();
        scroll->ensureWidgetVisible(last);
        const QRect lastBox(last->mapTo(scroll->viewport(), QPoint()), last->size());
        QVERIFY(scroll->viewport()->rect().contains(lastBox));
    }

    // The windows of the menu and the toolbar, opened as a user opens them.
    void dialogsFitTheScreen()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        TMainForm* form = app.mainForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QStringList shown, failures;
        MenuDispatch dispatch(app.dm(), *form);
        for (const char* caption : {"付油监控", "1建立系统表格", "系统参数", "修改密码", "初始化数据库", "备份数据库",
                                    "压缩数据库", "累计数据清零"}) {
            expectWindow(app, shown, failures);
            dispatch.GroupItemClick(QString::fromUtf8(caption));
        }
        QVERIFY(EditorRig::open(app, QStringLiteral("销售记录")));
        expectWindow(app, shown, failures);
        form->toolButton(QStringLiteral("BtnViewList"))->click();   // 汇总
        expectWindow(app, shown, failures);
        form->toolButton(QStringLiteral("ViewBtn1"))->click();      // 查询
        app.script().answers.push_back(UiServices::Answer::No);     // the set report
        expectWindow(app, shown, failures);
        form->toolButton(QStringLiteral("BtnPrintPreview"))->click();   // 设计
        expectWindow(app, shown, failures);
        TLoginFrm::showLogin(*form);

        QCOMPARE(shown, (QStringList{QStringLiteral("TAAFrm"), QStringLiteral("TCteateTabFrm"), QStringLiteral("TSetSysFrm"),
                                     QStringLiteral("TPasswordFrm"), QStringLiteral("TBeginSysFrm"),
                                     QStringLiteral("TBackUpFrm"), QStringLiteral("TCompressFrm"),
                                     QStringLiteral("TSetCountToZeroFrm"), QStringLiteral("TTotalFrm"),
                                     QStringLiteral("TSetDataBaseFrm"), QStringLiteral("tabulon::report::ReportDesigner"),
                                     QStringLiteral("TLoginFrm")}));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }

    void laneConsoleIsMaximised()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.mainForm()->show();
        bool maximised = false;
        QRect frame;
        app.script().modalHandlers.push_back([&](QDialog* d) {
            d->show();
            QTest::qWait(50);
            maximised = d->isMaximized();
            frame = d->frameGeometry();
            d->hide();
            return int(QDialog::Rejected);
        });
        app.script().answers.push_back(UiServices::Answer::Ok);   // the console's closing question
        MenuDispatch(app.dm(), *app.mainForm()).GroupItemClick(QStringLiteral("付油监控"));
        QVERIFY(maximised);
        QCOMPARE(frame, freeArea());
    }

    void restoreWindowFits()
    {
        QTemporaryDir dir;
        TForm1 form(dir.filePath(QStringLiteral("Restore")));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(misfit(&form), QString());
    }
};

int main(int argc, char** argv)
{
    // An offscreen screen of the size asked for, without window frames of its own.
    QTemporaryDir dir;
    const QByteArray size = qEnvironmentVariableIsEmpty("TABULON_TEST_SCREEN") ? QByteArray("1366x768")
                                                                                : qgetenv("TABULON_TEST_SCREEN");
    const QList<QByteArray> wh = size.split('x');
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    config.write("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " + wh.value(0) + ", \"height\": "
                 + wh.value(1) + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    QApplication a(argc, argv);
    TestScreenFit t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_screen_fit.moc"
