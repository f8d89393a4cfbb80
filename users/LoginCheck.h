#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class TDM;

// What one login grants: the rows of VIEW11 for a user name and password.
struct LoginGrant {
    QString userName;              // as stored
    QMap<QString, bool> rights;    // by right column (添加, 删除, ... 设计)
    QString preferredIme;
    QStringList groups;            // 主菜单名称 of every row, in the order read
};

// The statements of the login and the change of password, over the data
// layer's check of names and passwords (db/UserLogin.h): user names match
// without regard to letter case on every engine, the typed password is checked
// against the stored value in either form. Failures throw DbError.
namespace LoginCheck {

// The ten right columns of VIEW11, in toolbar order.
QStringList rightColumns();

// The rows of VIEW11 for the name and password; rights and input method come
// from the first row. std::nullopt when there is none. A successful login
// stores an MD5 digest in the salted slow form where the database keeps that
// form (db/PasswordPolicy.h).
std::optional<LoginGrant> check(const TDM& dm, const QString& userName, const QString& password);

// The stored user names the login offers: all rows in the order read, without
// those that read "admin" in any letter case.
QStringList offeredNames(const QString& connection);

// Every non-empty stored user name, in the order read ("admin" included).
QStringList storedNames(const QString& connection);

// Whether a row of the user table has this name and password.
bool passwordMatches(const QString& connection, const QString& userName, const QString& password);

// Stores the password for every row of that user name, in the form the
// database keeps; returns the rows changed.
int setPassword(const TDM& dm, const QString& userName, const QString& password);

} // namespace LoginCheck
