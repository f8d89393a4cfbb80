#pragma once
// Users of the tests: rows of the user table and of the menu-group permissions.

#include "app/TDM.h"
#include "db/Query.h"
#include "platform/TextUtil.h"
#include "users/LoginCheck.h"

#include <QStringList>

namespace usertest {

// Adds a user row with the given rights (others off), input method and
// permitted menu groups.
inline void addUser(TDM& dm, const QString& name, const QString& password, const QStringList& rights,
                    const QStringList& groups, const QString& ime = QString())
{
    QStringList columns{QStringLiteral("用户名称"), QStringLiteral("用户密码"), QStringLiteral("习惯输入法")};
    QStringList marks{QStringLiteral(":A"), QStringLiteral(":B"), QStringLiteral(":C")};
    const QStringList all = LoginCheck::rightColumns();
    for (int i = 0; i < all.size(); ++i) {
        columns << all[i];
        marks << QStringLiteral(":R%1").arg(i);
    }
    Query q(dm.connectionName());
    q.setSql(QStringLiteral("insert into Bd_用户注册 (%1) values (%2)").arg(columns.join(','), marks.join(',')));
    q.setParam(QStringLiteral("A"), name);
    q.setParam(QStringLiteral("B"), TextUtil::passwordDigest(password));
    q.setParam(QStringLiteral("C"), ime);
    for (int i = 0; i < all.size(); ++i)
        q.setParam(QStringLiteral("R%1").arg(i),
                   dm.dialect().convertInput(FieldType::Boolean, rights.contains(all[i]) ? QStringLiteral("True")
                                                                                          : QStringLiteral("False"))
                       .value);
    q.execSql();
    for (const QString& group : groups) {
        Query g(dm.connectionName());
        g.setSql(QStringLiteral("insert into Bd_5用户菜单权限 (用户名称, 主菜单名称) values (:A, :B)"));
        g.setParam(QStringLiteral("A"), name);
        g.setParam(QStringLiteral("B"), group);
        g.execSql();
    }
}

// The stored digests of a user name, in row order.
inline QStringList digestsOf(TDM& dm, const QString& name)
{
    Query q(dm.connectionName());
    q.setSql(QStringLiteral("select 用户密码 from Bd_用户注册 where 用户名称=:A order by 编号"));
    q.setParam(QStringLiteral("A"), name);
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.text(0);
    return out;
}

// The operation log as "operator/operation" lines, oldest first.
inline QStringList logLines(TDM& dm)
{
    Query q(dm.connectionName());
    q.setSql(QStringLiteral("select 操作人, 操作类型 from Bd_系统日志 order by 编号"));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.text(0) + '/' + q.text(1);
    return out;
}

} // namespace usertest
