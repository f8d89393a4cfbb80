#include "LoginCheck.h"

#include "db/Query.h"
#include "app/host/ToolbarCommands.h"

namespace LoginCheck {

namespace {

const QString kNameAndDigest = QStringLiteral("where (lower(用户名称)=lower(:A))  and  (用户密码=:B)");

} // namespace

QStringList rightColumns()
{
    QStringList columns;
    for (const ToolbarCommand& c : toolbarCommands())
        if (!c.right.isEmpty())
            columns << c.right;
    return columns;
}

std::optional<LoginGrant> check(const QString& connection, const QString& userName, const QString& passwordDigest)
{
    Query q(connection);
    q.setSql({QStringLiteral("select  *  from VIEW11"), kNameAndDigest});
    q.setParam(QStringLiteral("A"), userName);
    q.setParam(QStringLiteral("B"), passwordDigest);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    LoginGrant grant;
    q.first();
    grant.userName = q.text(QStringLiteral("用户名称"));
    for (const QString& right : rightColumns())
        grant.rights.insert(right, q.value(right).toBool());
    grant.preferredIme = q.text(QStringLiteral("习惯输入法"));
    for (; !q.eof(); q.next())
        grant.groups << q.text(QStringLiteral("主菜单名称"));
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

bool passwordMatches(const QString& connection, const QString& userName, const QString& passwordDigest)
{
    Query q(connection);
    q.setSql({QStringLiteral("select  *  from  Bd_用户注册"), kNameAndDigest});
    q.setParam(QStringLiteral("A"), userName);
    q.setParam(QStringLiteral("B"), passwordDigest);
    q.open();
    return !q.isEmpty();
}

int setPasswordDigest(const QString& connection, const QString& userName, const QString& passwordDigest)
{
    Query q(connection);
    q.setSql(QStringLiteral("update  Bd_用户注册   set  用户密码=:A  where   lower(用户名称)=lower(:B)"));
    q.setParam(QStringLiteral("A"), passwordDigest);
    q.setParam(QStringLiteral("B"), userName);
    return q.execSql();
}

} // namespace LoginCheck
