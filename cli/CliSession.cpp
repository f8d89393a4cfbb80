/*
 * Gathers the command line's user name and password from the environment or standard input, then
 * turns them into a session through the windows' login check. readCredentials comes first and
 * login second. login refuses a wrong pair by logging the failure and sleeping a delay based on
 * the failures in a row. Otherwise it keeps the grant and the captions of the menu items whose
 * main menu is one of the user's groups.
 */
#include "CliSession.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/UserLogin.h"
#include "platform/TextUtil.h"

#include <QThread>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// One line of standard input without its line end; nullopt at its end.
std::optional<QString> readLine(bool hidden)
{
    // Echo is changed only on a terminal; from a pipe or file the terminal settings are neither
    // read nor touched.
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (hidden && terminal) {
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    int c;
    // any tells an empty line apart from the end of input: a lone line end gives an empty text, no
    // input at all gives nullopt.
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.append(char(c));
    }
    // Restores the saved echo before returning, and writes to standard error the line end that the
    // hidden typing did not show, so standard output keeps results alone.
    if (hidden && terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!any)
        return std::nullopt;
    // Strips a carriage return, so a line ended by CR LF, such as "abc\r\n", gives "abc".
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

void ask(const char* prompt)
{
    // Prompts only when a terminal is reading; piped input gets no prompt text, and the prompt
    // goes to standard error.
    if (isatty(STDIN_FILENO) == 1) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
    }
}

} // namespace

std::optional<CliSession::Credentials> CliSession::readCredentials(QString* error)
{
    Credentials c;
    if (qEnvironmentVariableIsSet("TABULON_USER")) {
        c.user = qEnvironmentVariable("TABULON_USER");
    } else {
        ask("用户名：");
        const std::optional<QString> line = readLine(false);
        // Input that ends before any name is refused here rather than being taken as an empty user
        // name.
        if (!line) {
            *error = QStringLiteral("没有用户名：请设置环境变量 TABULON_USER 或者从标准输入给出");
            return std::nullopt;
        }
        c.user = *line;
    }
    if (qEnvironmentVariableIsSet("TABULON_PASSWORD")) {
        c.password = qEnvironmentVariable("TABULON_PASSWORD");
    } else {
        ask("密码：");
        // A user without a password gives an empty line, or none at all.
        c.password = readLine(true).value_or(QString());
    }
    return c;
}

std::optional<CliSession> CliSession::login(TDM& dm, const Credentials& credentials)
{
    const std::optional<LoginGrant> grant = LoginCheck::check(dm, credentials.user, credentials.password);
    if (!grant) {
        // As at the window's login: logged by name and time, and repeated failures wait.
        try {
            // The failure is logged before the run of failures is counted, so the delay already
            // includes this attempt.
            UserLogin::logFailure(dm.connectionName(), credentials.user);
            QThread::msleep(UserLogin::delayMs(UserLogin::failuresInRow(dm.connectionName(), credentials.user)));
        } catch (const DbError&) {
            // A database that cannot take the log row still refused the login.
        }
        return std::nullopt;
    }
    CliSession session;
    session.m_grant = *grant;
    Query items(dm.connectionName());
    items.setSql(QStringLiteral("select  主菜单名称, 子菜单名称  from  Bd_3建立系统子菜单"));
    items.open();
    // A row whose main menu name is one of the grant's groups admits its sub menu caption; mayOpen
    // only tests membership, so a caption listed twice does no harm.
    for (items.first(); !items.eof(); items.next()) {
        if (grant->groups.contains(items.text(QStringLiteral("主菜单名称"))))
            session.m_items << items.text(QStringLiteral("子菜单名称"));
    }
    return session;
}
