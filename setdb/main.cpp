// SetDataBaseConnection: writes Para.wdv, in a window or from the command line:
//   SetDataBaseConnection --backend sqlite|postgresql|sqlserver --server S --database D
//                         --user U [--password-stdin] [--para FILE] [--create] [--no-test]
// The password comes from the first line of standard input (--password-stdin) or
// from TABULON_DB_PASSWORD; --password P also works but shows P to every user of
// the machine in the process list.
#include "ConnectionTool.h"
#include "SetDbWindow.h"
#include "db/DbConnector.h"
#include "db/ParaFile.h"
#include "tabledesign/DeliveredDatabase.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Scans the raw arguments before any application object exists, because the answer decides between
// a windowless QCoreApplication and a QApplication. argv[0] is skipped, and any argument beginning
// with --backend counts, so both "--backend sqlite" and "--backend=sqlite" select the command
// line.
bool wantsCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--backend"))
            return true;
    return false;
}

// Parses the options, builds the settings, tests them unless told not to, writes Para.wdv, and
// creates the tables on request. The exit code is 2 for a bad backend or a missing database, 1 for
// a failed test, write or creation, and 0 otherwise.
int runCommandLine(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Writes the database location into Para.wdv."));
    p.addHelpOption();
    p.addOption({QStringLiteral("backend"), QStringLiteral("sqlite, postgresql or sqlserver"), QStringLiteral("name")});
    p.addOption({QStringLiteral("server"), QStringLiteral("server (host, host:port or host\\instance)"), QStringLiteral("S")});
    p.addOption({QStringLiteral("database"), QStringLiteral("database, or the SQLite file"), QStringLiteral("D")});
    p.addOption({QStringLiteral("user"), QStringLiteral("login name"), QStringLiteral("U")});
    p.addOption({QStringLiteral("password"),
                 QStringLiteral("login password (visible to other users; prefer --password-stdin or TABULON_DB_PASSWORD)"),
                 QStringLiteral("P")});
    p.addOption({QStringLiteral("password-stdin"), QStringLiteral("read the login password from the first line of standard input")});
    p.addOption({QStringLiteral("para"), QStringLiteral("the Para.wdv to write"), QStringLiteral("FILE")});
    p.addOption({QStringLiteral("create"), QStringLiteral("also create the system's tables where they are missing")});
    p.addOption({QStringLiteral("no-test"), QStringLiteral("save without testing the connection first")});
    // process() handles --help and unknown options itself, printing a message and ending the
    // program before the checks below run.
    p.process(args);

    // A name that BackendName::parse does not accept ends the run here with exit code 2, before
    // the password is read.
    const auto backend = BackendName::parse(p.value(QStringLiteral("backend")));
    if (!backend) {
        err << "SetDataBaseConnection: --backend must be sqlite, postgresql or sqlserver\n";
        return 2;
    }
    ConnectionSettings s;
    s.backend = *backend;
    s.server = p.value(QStringLiteral("server"));
    s.database = p.value(QStringLiteral("database"));
    s.user = p.value(QStringLiteral("user"));
    // Precedence is --password-stdin, then --password, then TABULON_DB_PASSWORD, which yields an
    // empty password when it is unset.
    if (p.isSet(QStringLiteral("password-stdin"))) {
        QTextStream in(stdin);
        // readLine drops the line ending, so piped input "secret" followed by a newline becomes
        // "secret".
        s.password = in.readLine();
    } else if (p.isSet(QStringLiteral("password"))) {
        s.password = p.value(QStringLiteral("password"));
        err << "SetDataBaseConnection: warning: a password on the command line can be read by other users\n";
        err.flush();
    } else {
        s.password = qEnvironmentVariable("TABULON_DB_PASSWORD");
    }
    // Only the database is required. A value of just spaces counts as missing, though when
    // accepted it is the untrimmed value that gets saved.
    if (s.database.trimmed().isEmpty()) {
        err << "SetDataBaseConnection: --database is required\n";
        return 2;
    }
    const QString para = p.isSet(QStringLiteral("para")) ? p.value(QStringLiteral("para")) : ConnectionTool::defaultParaPath();
    // The directory of the chosen Para.wdv is the appDir for both testing and creating, as in the
    // window.
    const QString appDir = QFileInfo(para).absolutePath();

    // The test runs before writing, so a failing connection leaves any existing Para.wdv
    // untouched; with --no-test, unchecked settings are saved.
    if (!p.isSet(QStringLiteral("no-test"))) {
        const QString failure = ConnectionTool::testConnection(s, appDir);
        if (!failure.isEmpty()) {
            err << "SetDataBaseConnection: cannot connect, nothing saved:\n" << failure << '\n';
            return 1;
        }
    }
    QString error;
    if (!ParaFile::write(para, s, &error)) {
        err << "SetDataBaseConnection: cannot write " << para << ": " << error << '\n';
        return 1;
    }
    out << "Saved " << QFileInfo(para).absoluteFilePath() << '\n';
    // Creation happens after saving, so when it fails the new Para.wdv stays written and the exit
    // code is still 1.
    if (p.isSet(QStringLiteral("create"))) {
        const QString failure = ConnectionTool::createDeliveredDatabase(s, appDir);
        if (!failure.isEmpty()) {
            err << "SetDataBaseConnection: the database was not created: " << failure << '\n';
            return 1;
        }
        out << "Database ready\n";
    }
    return 0;
}

} // namespace

// Lays out the system's tables in a database that has none of them.
QString createTables(const ConnectionSettings& s, const QString& appDir)
{
    const QString name = QStringLiteral("SetDataBaseConnection-create");
    const DbConnector::Result r = DbConnector::open(s, appDir, name);
    if (!r.ok)
        return r.errors.join(QStringLiteral("\n"));
    // The dialect matches the chosen backend and goes to ensure together with the name of the
    // connection just opened.
    const auto dialect = makeDialect(s.backend);
    const QString failure = DeliveredDatabase::ensure(name, *dialect);
    // The connection is closed only after ensure has finished using it by name.
    DbConnector::close(name);
    return failure;
}

int main(int argc, char** argv)
{
    // The creator is registered before the mode is chosen, so both the window's save and the
    // command line's --create reach createTables.
    ConnectionTool::setDatabaseCreator(createTables);
    if (wantsCommandLine(argc, argv)) {
        // The command line needs no GUI, so only a QCoreApplication is built and the window is
        // never created.
        QCoreApplication app(argc, argv);
        return runCommandLine(app.arguments());
    }
    QApplication app(argc, argv);
    installQtChineseTranslations(&app);
    app.setApplicationName(QStringLiteral("SetDataBaseConnection"));
    SetDbWindow window(ConnectionTool::defaultParaPath());
    window.show();
    return app.exec();
}
