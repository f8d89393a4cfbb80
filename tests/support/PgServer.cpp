/*
 * Starts a PostgreSQL server of the tests' own through scripts/pg-test-server.sh, inside a new
 * directory under /tmp. start() reads the NAME=value pairs the script prints and puts them into
 * this process's environment, keeping the value each name had before. The destructor stops a
 * started server and puts those saved values back. Any failing step leaves its reason in
 * m_skipReason for the test to skip with.
 */
#include "PgServer.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

// start() fails unless the script exported every one of these five names.
const QList<QByteArray> kVariables{"TABULON_TEST_PG_HOST", "TABULON_TEST_PG_PORT", "TABULON_TEST_PG_USER",
                                   "TABULON_TEST_PG_PASSWORD", "TABULON_TEST_PG_DB"};

} // namespace

// The XXXXXX in the template is replaced to give a directory of its own; the server's files go in
// its "server" subdirectory.
PgServer::PgServer() : m_dir(QStringLiteral("/tmp/tabulon-pgserver.XXXXXX"))
{
    // The server runs as the postgres account when the tests run as root: it must reach its directory.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    m_serverDir = m_dir.filePath(QStringLiteral("server"));
}

PgServer::~PgServer()
{
    if (m_started)
        script(QStringLiteral("stop"));
    // A null saved value marks a name that was unset before start(), so it is unset again rather
    // than set to empty.
    for (auto it = m_savedEnvironment.cbegin(); it != m_savedEnvironment.cend(); ++it) {
        if (it.value().isNull())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
}

bool PgServer::script(const QString& command, QByteArray* output)
{
    QProcess p;
    // A port of its own, not the one of the server the test script started.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TABULON_TEST_PG_PORT"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"), {qEnvironmentVariable("TABULON_SOURCE_DIR") + QStringLiteral("/scripts/pg-test-server.sh"),
                                     command, m_serverDir});
    // The wait is up to 120000 ms, two minutes; a timeout, a crash or a nonzero exit code all
    // count as failure.
    const bool finished = p.waitForFinished(120000);
    if (output)
        *output = p.readAllStandardOutput();
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // The skip reason names the command and carries the script's standard error, so a skipped
        // test shows why.
        m_skipReason = QStringLiteral("pg-test-server.sh %1: %2").arg(command, QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

bool PgServer::start()
{
    QByteArray exports;
    if (!script(QStringLiteral("start"), &exports))
        return false;
    // This is set before the output is checked, so the destructor stops the server even when a
    // variable turns out to be missing.
    m_started = true;
    // "export NAME=value NAME=value ..."
    static const QRegularExpression pair(QStringLiteral("(TABULON_TEST_PG_[A-Z]+)=(\\S+)"));
    auto it = pair.globalMatch(QString::fromUtf8(exports));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QByteArray name = m.captured(1).toUtf8();
        // Only the first value seen is saved, so a name exported twice still gets back the value
        // it had before the tests.
        if (!m_savedEnvironment.contains(name))
            m_savedEnvironment.insert(name, qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : QByteArray());
        qputenv(name.constData(), m.captured(2).toUtf8());
    }
    // A name is in m_savedEnvironment only if the script exported it, so this loop catches a
    // variable the script left out.
    for (const QByteArray& name : kVariables) {
        if (!m_savedEnvironment.contains(name)) {
            m_skipReason = QStringLiteral("pg-test-server.sh gave no %1").arg(QString::fromLatin1(name));
            return false;
        }
    }
    return true;
}

bool PgServer::stop()
{
    return script(QStringLiteral("stop"));
}

bool PgServer::resume()
{
    return script(QStringLiteral("resume"));
}
