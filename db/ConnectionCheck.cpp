/*
 * Tests a named Qt connection with select 1 and, when it does not answer, closes and reopens it
 * with its kept settings. revive ends by calling answers again, so true means a statement ran.
 */
#include "ConnectionCheck.h"

#include "DbError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace ConnectionCheck {

bool answers(const QString& connection, QString* error)
{
    // Passing false looks the connection up without opening it, so an unopened connection is
    // reported instead of being opened here.
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = QStringLiteral("数据库没有打开");
        return false;
    }
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select 1")) && q.next())
        return true;
    if (error)
        *error = DbError::engineText(q.lastError());
    return false;
}

bool revive(const QString& connection, QString* error)
{
    if (answers(connection))
        return true;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isValid()) {
        if (error)
            *error = QStringLiteral("数据库没有打开");
        return false;
    }
    // Closing first drops the dead link, so open starts a fresh one.
    db.close();
    if (!db.open()) {
        if (error)
            *error = DbError::engineText(db.lastError());
        return false;
    }
    return answers(connection, error);
}

} // namespace ConnectionCheck
