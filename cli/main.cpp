// tabulon-cli: the system's work without windows (export, import, backup,
// restore, query, check), for scripts and timers. It starts as the windows do
// (Para.wdv beside it, the same database, login and rights) and writes the
// same operation log.
#include "CliArguments.h"
#include "CliCommands.h"
#include "CliOutput.h"
#include "CliSession.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tabulon-cli"));
    CliOutput out;

    const CliParsed parsed = parseCliArguments(app.arguments().mid(1));
    if (parsed.ok && parsed.request.help) {
        out.result(cliUsage());
        return CliExit::Ok;
    }
    if (!parsed.ok) {
        out.error(parsed.error);
        out.error(QStringLiteral("用 tabulon-cli --help 查看用法"));
        return CliExit::Usage;
    }

    TDM dm(AppPaths::programDir());
    const TDM::StartResult started = dm.startUp();
    if (started != TDM::StartResult::Ok) {
        QString text = dm.startFailureMessage(started);
        if (!dm.startFailureDetail().isEmpty() && !text.contains(dm.startFailureDetail()))
            text += QStringLiteral("\n") + dm.startFailureDetail();
        out.error(text);
        return CliExit::Failed;
    }

    QString error;
    const std::optional<CliSession::Credentials> credentials = CliSession::readCredentials(&error);
    if (!credentials) {
        out.error(error);
        return CliExit::LoginRefused;
    }
    std::optional<CliSession> session;
    try {
        session = CliSession::login(dm, *credentials);
    } catch (const DbError& e) {
        out.error(e.message());
        return CliExit::Failed;
    }
    if (!session) {
        out.error(QStringLiteral("您输入的用户名或密码不正确"));
        return CliExit::LoginRefused;
    }
    return runCliCommand(parsed.request, dm, *session, out);
}
