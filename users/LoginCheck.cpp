/*
 * Turns the data layer's name and password check into what a login grants, and reads and writes
 * the user table for the login and password dialogs. check() takes the matched rows from
 * UserLogin::checkLogin, reads rights and the input method from the first row and one group from
 * every row, then asks UserLogin to upgrade the stored digest. A DbError from that upgrade is
 * swallowed, so the login still succeeds. The name lists and the password update each run their
 * own Query on the given connection.
 */
#include "LoginCheck.h"

#include "app/TDM.h"
#include "db/PasswordPolicy.h"
#include "db/Query.h"
#include "db/UserLogin.h"
#include "app/host/ToolbarCommands.h"

namespace LoginCheck {

// Only commands that carry a right column are kept, so commands without one are never gated; the
// order follows toolbarCommands().
QStringList rightColumns()
{
    QStringList columns;
    for (const ToolbarCommand& c : toolbarCommands())
        if (!c.right.isEmpty())
            columns << c.right;
    return columns;
}

std::optional<LoginGrant> check(const TDM& dm, const QString& userName, const QString& password)
{
    const std::optional<UserLogin::Match> match = UserLogin::checkLogin(dm.connectionName(), userName, password);
    if (!match)
        return std::nullopt;
    LoginGrant grant;
    grant.userName = match->userName;
    // The match is taken to hold at least one row; a right column missing from that row gives an
    // invalid QVariant, which toBool turns into false.
    const QVariantMap& first = match->rows.first();
    for (const QString& right : rightColumns())
        grant.rights.insert(right, first.value(right).toBool());
    grant.preferredIme = first.value(QStringLiteral("习惯输入法")).toString();
    // One entry per row, duplicates kept, in the order checkLogin returned the rows.
    for (const QVariantMap& row : match->rows)
        grant.groups << row.value(QStringLiteral("主菜单名称")).toString();
    // The upgrade gets the typed password and the form the policy reads from Option.ini; only
    // DbError is caught, so the grant is returned whether or not the stored value was rewritten.
    try {
        UserLogin::upgradeAfterLogin(dm.connectionName(), *match, password,
                                     PasswordPolicy::formFor(dm.connectionName(), dm.appFile(QStringLiteral("\\Option.ini"))));
    } catch (const DbError&) {
        // The digest stays as it was; the next login tries again.
    }
    return grant;
}

QStringList offeredNames(const QString& connection)
{
    Query q(connection);
    q.setSql(QStringLiteral("Select  *  from  Bd_用户注册"));
    q.open();
    QStringList names;
    for (q.first(); !q.eof(); q.next()) {
        const QString name = q.text(QStringLiteral("用户名称"));
        // Comparing in upper case leaves out "admin", "Admin" and "ADMIN" alike; empty names stay
        // in, unlike storedNames.
        if (name.toUpper() != QLatin1String("ADMIN"))
            names << name;
    }
    return names;
}

QStringList storedNames(const QString& connection)
{
    Query q(connection);
    q.setSql(QStringLiteral("select   用户名称   from  Bd_用户注册"));
    q.open();
    QStringList names;
    for (q.first(); !q.eof(); q.next()) {
        const QString name = q.text(QStringLiteral("用户名称"));
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

bool passwordMatches(const QString& connection, const QString& userName, const QString& password)
{
    return UserLogin::checkUser(connection, userName, password).has_value();
}

int setPassword(const TDM& dm, const QString& userName, const QString& password)
{
    Query q(dm.connectionName());
    // Both sides are lowered, so the name "Bob" updates every row stored as "bob", "BOB" and so
    // on.
    q.setSql(QStringLiteral("update  Bd_用户注册   set  用户密码=:A  where   lower(用户名称)=lower(:B)"));
    // The password is bound in the form TDM::passwordForStorage gives, not as typed.
    q.setParam(QStringLiteral("A"), dm.passwordForStorage(password));
    q.setParam(QStringLiteral("B"), userName);
    return q.execSql();
}

} // namespace LoginCheck
