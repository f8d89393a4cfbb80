#pragma once

#include "PasswordHash.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// The check of a user name and password against the database, shared by the
// login, the change of password, Restore and the command line. The user's
// rows are read by name (any letter case) and the typed password is checked
// against each row's stored value, in either stored form; names and values
// travel as parameters. Failures of statements throw DbError.
namespace UserLogin {

struct Match {
    QString userName;          // as stored
    QString stored;            // the stored value that matched
    QList<QVariantMap> rows;   // the matching rows, in the order read
};

// The rows of VIEW11 (one per permitted menu group) whose name and password match.
std::optional<Match> checkLogin(const QString& connection, const QString& userName, const QString& password);
// The rows of the user table whose name and password match.
std::optional<Match> checkUser(const QString& connection, const QString& userName, const QString& password);

// After a successful login: where the match was an MD5 digest and the
// database stores the slow form, every row of that name holding that digest
// is rewritten in the slow form. Returns the rows changed.
int upgradeAfterLogin(const QString& connection, const Match& match, const QString& password, PasswordHash::Form form);

// A failed login into the operation log: "登录失败" with the name as typed
// (as far as the column holds it) and no password; the row carries the time.
void logFailure(const QString& connection, const QString& userName);
// The failed logins of this name (any letter case) since its last login.
int failuresInRow(const QString& connection, const QString& userName);
// How long the next attempt waits after that many failures in a row: nothing
// for the first two, then one second, doubling up to half a minute.
int delayMs(int failuresInRow);

// Restore asks for a user who may use the maintenance group: one of the
// user's permitted menu groups holds the menu item "恢复数据库".
enum class RestoreRight { Granted, Refused, NotPermitted };
RestoreRight mayRestore(const QString& connection, const QString& userName, const QString& password);

} // namespace UserLogin
