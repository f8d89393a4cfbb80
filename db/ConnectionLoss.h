#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class QSqlQuery;

// Statements over a connection whose server may have gone away (restarted,
// the network cut) since the last one.
//
// Before a statement: where the engine's client library can tell without a
// round trip that the server closed the idle connection (PostgreSQL: its
// socket holds the server's farewell or its end), the connection is opened
// again first; the statement was not sent, so it simply runs. A connection
// that could not be opened again is tried again by the next statement.
//
// After a statement failed because the connection was lost, the connection is
// opened again. A read outside a transaction cannot have changed anything and
// runs once more. Anything else fails with a plain account, the fixed words
// first and the engine's reason after them: the connection was lost, and the
// step was not stored (an open transaction, which the server rolled back) or
// it cannot be told whether it was (a single write the server may have
// committed before the connection broke).
//
// Used by Query for every statement and by the grids for their own reading
// connections. SQLite has no server to lose; it runs unchanged.
namespace ConnectionLoss {

// Runs the statement on a fresh query of the connection: prepared and bound
// by bind when prepare is set, else run directly. Returns the query, ready to
// be read; throws DbError.
std::unique_ptr<QSqlQuery> execute(QSqlDatabase db, const QString& statement, bool prepare,
                                   const std::function<void(QSqlQuery&)>& bind = {});

// Whether a statement only reads (a select that makes no table).
bool isRead(const QString& statement);

// The fixed words of a lost connection (first line of its account).
QString lostText();

} // namespace ConnectionLoss
