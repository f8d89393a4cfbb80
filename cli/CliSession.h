#pragma once

#include "users/LoginCheck.h"

#include <QString>
#include <QStringList>
#include <optional>

class TDM;

// Who runs the command line and what the user may do: the same login and
// rights as the windows. The toolbar rights of the user's row in VIEW11 (导出,
// 导入, 查询) and the menu groups the user may open decide, as in the main
// window: a table is usable when a menu item of its caption lies in one of
// the user's groups, a maintenance command when its menu item does.
class CliSession {
public:
    struct Credentials {
        QString user;
        QString password;
    };

    // TABULON_USER and TABULON_PASSWORD, else one line each from standard
    // input (asked for on the terminal, the password without echo).
    static std::optional<Credentials> readCredentials(QString* error);

    // The login check of the windows; nullopt when name and password do not match.
    static std::optional<CliSession> login(TDM& dm, const Credentials& credentials);

    QString userName() const { return m_grant.userName; }
    bool hasRight(const QString& right) const { return m_grant.rights.value(right, false); }
    bool mayOpen(const QString& menuItem) const { return m_items.contains(menuItem); }

private:
    LoginGrant m_grant;
    QStringList m_items;   // captions of the menu items in the user's groups
};
