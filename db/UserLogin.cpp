/*
 * Checks a typed name and password against the user rows, logs failed logins, and derives from the
 * log how long the next attempt waits. check reads every row of the name in any letter case and
 * keeps those whose stored value the password matches. checkLogin and checkUser differ only in the
 * view or table read. upgradeAfterLogin can then rewrite an MD5 value in the slow form, and
 * mayRestore reuses checkLogin's rows.
 */
#include "UserLogin.h"

#include "OperationLog.h"
#include "Query.h"

#include <QHash>

namespace UserLogin {

namespace {

// Written by logFailure and counted by failuresInRow, so both see the same text.
const QString kFailed = QStringLiteral("登录失败");
// The width of the log's 操作人 column.
constexpr int kOperatorWidth = 20;

std::optional<Match> check(const QString& connection, const QString& source, const QString& userName,
                           const QString& password)
{
    Query q(connection);
    q.setSql({QStringLiteral("select  *  from ") + source, QStringLiteral("where (lower(用户名称)=lower(:A))")});
    q.setParam(QStringLiteral("A"), userName);
    q.open();
    Match match;
    // Rows of one user repeat the same stored value: each is checked once.
    QHash<QString, bool> checked;
    const QStringList columns = q.columnNames();
    for (q.first(); !q.eof(); q.next()) {
        const QString stored = q.text(QStringLiteral("用户密码"));
        auto it = checked.find(stored);
        if (it == checked.end())
            it = checked.insert(stored, PasswordHash::matches(password, stored));
        if (!it.value())
            continue;
        QVariantMap row;
        for (int c = 0; c < columns.size(); ++c)
            row.insert(columns.at(c), q.value(c));
        // The first matching row gives the name as stored and the value upgradeAfterLogin looks
        // for.
        if (match.rows.isEmpty()) {
            match.userName = q.text(QStringLiteral("用户名称"));
            match.stored = stored;
        }
        match.rows << row;
    }
    if (match.rows.isEmpty())
        return std::nullopt;
    return match;
}

} // namespace

std::optional<Match> checkLogin(const QString& connection, const QString& userName, const QString& password)
{
    return check(connection, QStringLiteral("VIEW11"), userName, password);
}

std::optional<Match> checkUser(const QString& connection, const QString& userName, const QString& password)
{
    return check(connection, QStringLiteral("Bd_用户注册"), userName, password);
}

int upgradeAfterLogin(const QString& connection, const Match& match, const QString& password, PasswordHash::Form form)
{
    if (form != PasswordHash::Form::Argon2id || PasswordHash::formOf(match.stored) != PasswordHash::Form::Md5)
        return 0;
    const QString slow = PasswordHash::make(password, form);
    if (slow.isEmpty())
        return 0;   // no memory for the hash now: the digest stays until the next login
    Query q(connection);
    // Matching the old value too leaves untouched any row whose password changed since the login
    // read it.
    q.setSql(QStringLiteral("update  Bd_用户注册   set  用户密码=:A  where   lower(用户名称)=lower(:B)  and  用户密码=:C"));
    q.setParam(QStringLiteral("A"), slow);
    q.setParam(QStringLiteral("B"), match.userName);
    q.setParam(QStringLiteral("C"), match.stored);
    return q.execSql();
}

void logFailure(const QString& connection, const QString& userName)
{
    OperationLog::write(connection, userName.left(kOperatorWidth), kFailed, QString());
}

int failuresInRow(const QString& connection, const QString& userName)
{
    Query q(connection);
    // Counts failures logged after the newest 登录 entry of the name; with no such entry, coalesce
    // gives 0 and every failure counts.
    q.setSql({QStringLiteral("select  count(*)  from  Bd_系统日志  where  lower(操作人)=lower(:A)  and  操作类型=:B"),
              QStringLiteral("and  编号 > (select  coalesce(max(编号), 0)  from  Bd_系统日志"
                             "  where  lower(操作人)=lower(:D)  and  操作类型=:C)")});
    // Cut to the width logFailure wrote, so long names still match.
    q.setParam(QStringLiteral("A"), userName.left(kOperatorWidth));
    q.setParam(QStringLiteral("D"), userName.left(kOperatorWidth));
    q.setParam(QStringLiteral("B"), kFailed);
    q.setParam(QStringLiteral("C"), QStringLiteral("登录"));
    q.open();
    return q.value(0).toInt();
}

int delayMs(int failures)
{
    if (failures < 3)
        return 0;
    // 3 failures wait 1000 ms, 5 wait 4000 ms, and 9 or more wait 30000 ms.
    return failures >= 9 ? 30000 : 1000 << (failures - 3);
}

RestoreRight mayRestore(const QString& connection, const QString& userName, const QString& password)
{
    const std::optional<Match> match = checkLogin(connection, userName, password);
    if (!match)
        return RestoreRight::Refused;
    // The menu is read whole (a few rows) rather than asked with a Chinese
    // parameter, which a database of another collation may not take.
    Query q(connection);
    q.setSql(QStringLiteral("select  主菜单名称, 子菜单名称  from  Bd_3建立系统子菜单"));
    q.open();
    // Granted when a menu row with the item 恢复数据库 shares its 主菜单名称 with one of the user's matching
    // rows.
    for (q.first(); !q.eof(); q.next()) {
        if (q.text(1) != QStringLiteral("恢复数据库"))
            continue;
        for (const QVariantMap& row : match->rows)
            if (row.value(QStringLiteral("主菜单名称")).toString() == q.text(0))
                return RestoreRight::Granted;
    }
    return RestoreRight::NotPermitted;
}

} // namespace UserLogin
