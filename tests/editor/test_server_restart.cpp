// The record editor on a PostgreSQL server that is stopped and started again:
// while it is down an add says plainly that the connection is lost and that
// nothing was done; once it is back the next add is stored and the grid,
// which reads through a connection of its own, shows it.
#include "EditorRig.h"

#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The variables the server script sets. The object saves them before the start and restores them
// afterwards, so the environment is left as it was found.
const char* const kVariables[] = {"TABULON_TEST_PG_HOST", "TABULON_TEST_PG_PORT", "TABULON_TEST_PG_USER",
                                  "TABULON_TEST_PG_PASSWORD", "TABULON_TEST_PG_DB"};

// A PostgreSQL server of this test alone (scripts/pg-test-server.sh), which
// the test may stop and start; the tests' environment points at it while the
// object lives.
class PrivateServer {
public:
    // The variables are saved first so the destructor can restore them even when the start fails.
    // In that case m_running stays false and m_skip holds the script's standard error.
    PrivateServer()
    {
        for (const char* v : kVariables)
            m_saved.append(qgetenv(v));
        QString out;
        if (!run(QStringLiteral("start"), &out)) {
            m_skip = QStringLiteral("no PostgreSQL server could be started here: ") + out;
            return;
        }
        // "export NAME=value NAME=value ..."
        for (const QString& pair : out.trimmed().split(' ', Qt::SkipEmptyParts)) {
            // Each space-separated token is read as NAME=value. The leading "export" has no '='
            // (eq is -1) and a token starting with '=' gives eq 0, so both are skipped.
            const int eq = pair.indexOf('=');
            if (eq > 0)
                qputenv(pair.left(eq).toLatin1(), pair.mid(eq + 1).toUtf8());
        }
        m_running = true;
    }
    // The server is stopped only if it was started. Then each variable is restored: a null saved
    // value is removed, and any other is put back. This body runs before the members are
    // destroyed, so the temporary directory still exists for the stop command.
    ~PrivateServer()
    {
        if (m_running)
            run(QStringLiteral("stop"));
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (m_saved.at(int(i)).isNull())
                qunsetenv(kVariables[i]);
            else
                qputenv(kVariables[i], m_saved.at(int(i)));
        }
    }
    bool running() const { return m_running; }
    QString skipReason() const { return m_skip; }
    bool stop() { return run(QStringLiteral("stop")); }
    bool resume() { return run(QStringLiteral("resume")); }

private:
    // Runs the script under bash, passing the command and this object's temporary directory; the
    // wait is up to two minutes. Success means a normal exit with code 0, and out then gets
    // standard output, or standard error on failure.
    bool run(const QString& command, QString* out = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral("bash"), {qEnvironmentVariable("TABULON_SOURCE_DIR") + QStringLiteral("/scripts/pg-test-server.sh"),
                                         command, m_dir.path()});
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (out)
            *out = QString::fromUtf8(ok ? p.readAllStandardOutput() : p.readAllStandardError());
        return ok;
    }

    QTemporaryDir m_dir;
    QList<QByteArray> m_saved;
    bool m_running = false;
    QString m_skip;
};

// Values go to the editor's field edits by position. There must be at least as many edits as
// values.
void fill(TTabulonFrm* e, const QStringList& values)
{
    for (int i = 0; i < values.size(); ++i)
        e->FieldEdits.at(i)->setText(values.at(i));
}

// Reads the stored row count with a statement rather than from the grid.
int rows(AppFixture& app)
{
    return EditorRig::scalar(app, QStringLiteral("select count(*) from Bd_销售")).toInt();
}

} // namespace

class TestServerRestart : public QObject {
    Q_OBJECT

private slots:
    void addAfterTheServerWasStoppedAndStarted()
    {
        // Declared first, the server is destroyed last, after the fixture has closed its
        // connections.
        PrivateServer server;
        if (!server.running())
            QSKIP(qPrintable(server.skipReason()));
        AppFixture app(Backend::Postgres);
        QVERIFY2(app.isOpen(), qPrintable(app.skipReason()));
        EditorRig::createTable(app, QStringLiteral("销售"),
                               {EditorRig::field(QStringLiteral("名称"), QStringLiteral("VarChar")),
                                EditorRig::field(QStringLiteral("数量"), QStringLiteral("Int"))});
        TTabulonFrm* e = EditorRig::open(app, QStringLiteral("销售"));
        QVERIFY(e);
        fill(e, {QStringLiteral("甲"), QStringLiteral("1")});
        app.mainForm()->EditBtn1Click();
        QCOMPARE(rows(app), 1);

        // While the server is down, the add must give exactly one message that starts with the
        // lost-connection text. Anything after that start is not checked.
        QVERIFY(server.stop());
        app.script().messages.clear();
        fill(e, {QStringLiteral("乙"), QStringLiteral("2")});
        app.mainForm()->EditBtn1Click();
        QCOMPARE(app.script().messages.size(), size_t(1));
        const QString said = app.script().last()->text;
        QVERIFY2(said.startsWith(QStringLiteral("数据不合法，没有输入成功,请重新输入!\n\n与数据库服务器的连接断开了。\n"
                                                "重新连接没有成功，这一步没有做。\n")),
                 qPrintable(said));

        // After the restart, the same editor adds again with no message. The stored rows are 甲 and
        // 丙, and the grid's own query sees both. Two log rows after three attempts show the failed
        // add left none.
        QVERIFY(server.resume());
        app.script().messages.clear();
        fill(e, {QStringLiteral("丙"), QStringLiteral("3")});
        app.mainForm()->EditBtn1Click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('|')));
        QCOMPARE(e->Edit2->text(), QStringLiteral("数据信息添加成功!"));
        QCOMPARE(rows(app), 2);
        QCOMPARE(e->ADOQuery1->recordCount(), 2);
        QCOMPARE(app.logRows(QStringLiteral("添加")), 2);
    }
};

QTEST_MAIN(TestServerRestart)
#include "test_server_restart.moc"
