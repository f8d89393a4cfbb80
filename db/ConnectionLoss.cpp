#include "ConnectionLoss.h"

#include "DbError.h"
#include "EngineHandle.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

namespace ConnectionLoss {

namespace {

enum class Transaction { None, Open, Unknown };

// Connections that were lost and could not be opened again yet.
QSet<QString>& lostConnections()
{
    static QSet<QString> names;
    return names;
}
QMutex& lostLock()
{
    static QMutex m;
    return m;
}

// Whether a transaction is open on the connection, as its client library last heard.
Transaction transactionOf(const QSqlDatabase& db)
{
    if (PGconn* pg = EngineHandle::postgres(db)) {
        switch (PQtransactionStatus(pg)) {
        case PQTRANS_IDLE: return Transaction::None;
        case PQTRANS_INTRANS:
        case PQTRANS_INERROR:
        case PQTRANS_ACTIVE: return Transaction::Open;
        default: return Transaction::Unknown;
        }
    }
    if (sqlite3* lite = EngineHandle::sqlite(db))
        return sqlite3_get_autocommit(lite) ? Transaction::None : Transaction::Open;
    return Transaction::Unknown;
}

// The server closed this idle connection: its farewell or the end of the
// stream waits in the socket. Reads what waits there, without a round trip.
bool closedByServer(const QSqlDatabase& db)
{
    PGconn* pg = EngineHandle::postgres(db);
    if (!pg)
        return false;
    // The farewell comes first and the end of the stream after it: read until
    // nothing more waits. An idle connection gets nothing unasked, so once
    // something came, the end of the stream is waited for a moment (the server
    // sends its farewell before its process ends and closes the socket).
    for (int i = 0; i < 8 && PQstatus(pg) != CONNECTION_BAD; ++i) {
        pollfd p{PQsocket(pg), POLLIN, 0};
        if (p.fd < 0)
            return true;
        if (::poll(&p, 1, i == 0 ? 0 : 200) <= 0)
            return false;
        if (PQconsumeInput(pg) == 0)
            return true;
    }
    return PQstatus(pg) == CONNECTION_BAD;
}

// After a failed statement: whether the connection is gone.
bool isLost(QSqlDatabase& db, const QSqlError& error)
{
    if (EngineHandle::sqlite(db))
        return false;
    if (EngineHandle::postgres(db)) {
        // The server's farewell (administrator shutdown, crash, not taking
        // connections) or a broken link, and then the end of the stream.
        const QString code = error.nativeErrorCode();
        return closedByServer(db) || code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01")
               || code == QLatin1String("57P02") || code == QLatin1String("57P03");
    }
    if (error.type() == QSqlError::ConnectionError)
        return true;
    // ODBC: the communication-link states, or the FreeTDS driver's words for a
    // connection the server dropped; then it must fail the simplest question too.
    static const QRegularExpression link(QStringLiteral("\\b08(S01|001|003|007)\\b|communication link|"
                                                        "(read from|write to) the server failed|EOF from the server"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!link.match(error.text() + ' ' + error.nativeErrorCode()).hasMatch())
        return false;
    QSqlQuery probe(db);
    return !probe.exec(QStringLiteral("select 1"));
}

bool reopen(QSqlDatabase& db)
{
    db.close();
    const bool ok = db.open();
    QMutexLocker lock(&lostLock());
    if (ok)
        lostConnections().remove(db.connectionName());
    else
        lostConnections().insert(db.connectionName());
    return ok;
}

bool wasLost(const QSqlDatabase& db)
{
    QMutexLocker lock(&lostLock());
    return lostConnections().contains(db.connectionName());
}

bool runOnce(QSqlQuery& q, const QString& statement, bool prepare, const std::function<void(QSqlQuery&)>& bind)
{
    q.setForwardOnly(true);
    if (!prepare)
        return q.exec(statement);
    if (!q.prepare(statement))
        return false;
    if (bind)
        bind(q);
    return q.exec();
}

} // namespace

QString lostText()
{
    return QStringLiteral("与数据库服务器的连接断开了。");
}

bool isRead(const QString& statement)
{
    static const QRegularExpression read(QStringLiteral("^\\s*(select|with)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression into(QStringLiteral("\\binto\\b"), QRegularExpression::CaseInsensitiveOption);
    return read.match(statement).hasMatch() && !into.match(statement).hasMatch();
}

std::unique_ptr<QSqlQuery> execute(QSqlDatabase db, const QString& statement, bool prepare,
                                   const std::function<void(QSqlQuery&)>& bind)
{
    if (!db.isOpen() && !(wasLost(db) && reopen(db)))
        throw DbError(wasLost(db) ? lostText() + QStringLiteral("\n重新连接没有成功，这一步没有做。\n")
                                        + DbError::engineText(db.lastError())
                                  : QStringLiteral("数据库连接没有打开"),
                      statement);
    const Transaction before = transactionOf(db);
    // Closed by the server while idle: the statement has not been sent yet.
    if (before != Transaction::Open && closedByServer(db) && !reopen(db))
        throw DbError(lostText() + QStringLiteral("\n重新连接没有成功，这一步没有做。\n") + DbError::engineText(db.lastError()),
                      statement);

    auto q = std::make_unique<QSqlQuery>(db);
    if (runOnce(*q, statement, prepare, bind))
        return q;
    const QSqlError error = q->lastError();
    if (!isLost(db, error))
        throw DbError(DbError::engineText(error), statement, error.nativeErrorCode());

    q.reset();
    const bool reopened = reopen(db);
    const bool read = isRead(statement);
    if (reopened && read && before == Transaction::None) {
        q = std::make_unique<QSqlQuery>(db);
        if (runOnce(*q, statement, prepare, bind))
            return q;
        throw DbError(DbError::engineText(q->lastError()), statement, q->lastError().nativeErrorCode());
    }
    QString account = lostText();
    account += reopened ? QStringLiteral("已重新连接，") : QStringLiteral("重新连接没有成功，");
    if (before == Transaction::Open)   // the server rolled the transaction back
        account += QStringLiteral("这一步没有保存，请重新操作。");
    else if (read)
        account += QStringLiteral("请重新操作。");
    else
        account += QStringLiteral("这一步是否已经保存无法确定，请刷新后查看。");
    throw DbError(account + '\n' + DbError::engineText(error), statement);
}

} // namespace ConnectionLoss
