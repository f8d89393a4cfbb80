#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// What one login grants: the rows of VIEW11 for a user name and password digest.
struct LoginGrant {
    QString userName;              // as stored
    QMap<QString, bool> rights;    // by right column (添加, 删除, ... 设计)
    QString preferredIme;
    QStringList groups;            // 主菜单名称 of every row, in the order read
};

// The statements of the login and the change of password. User names match
// without regard to letter case on every engine; digests match exactly. Names
// and digests travel as parameters. Failures throw DbError.
namespace LoginCheck {

// The ten right columns of VIEW11, in toolbar order.
QStringList rightColumns();

// The rows of VIEW11 for the name and digest; rights and input method come from
// the first row. std::nullopt when there is none.
std::optional<LoginGrant> check(const QString& connection, const QString& userName, const QString& passwordDigest);

// The stored user names the login offers: all rows in the order read, without
// those that read "admin" in any letter case.
QStringList offeredNames(const QString& connection);

// Every non-empty stored user name, in the order read ("admin" included).
QStringList storedNames(const QString& connection);

// Whether a row of the user table has this name and digest.
bool passwordMatches(const QString& connection, const QString& userName, const QString& passwordDigest);

// Stores the digest for every row of that user name; returns the rows changed.
int setPasswordDigest(const QString& connection, const QString& userName, const QString& passwordDigest);

} // namespace LoginCheck
