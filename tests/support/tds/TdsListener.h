#pragma once

// A scripted SQL Server on loopback for tests: it speaks enough TDS 7.4 for the
// FreeTDS ODBC driver (pre-login, login, SQL batches, remote procedure calls as
// the driver sends them for bound parameters, transaction requests and
// cancels), records everything that arrives, and answers each statement from
// the rules a test gives it: a result set, a row count or a server error.
// Everything runs on threads of its own, so the test's thread may block in
// the driver while the listener answers.

#include "TdsRequests.h"
#include "TdsWire.h"

#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tds {

// The answer to one statement.
struct Reply {
    QList<Column> columns;       // a result set when not empty
    QList<QVariantList> rows;
    // Further rows made while they are sent, after `rows` (large results).
    qint64 generatedRows = 0;
    std::function<QVariantList(qint64 index)> generate;
    qint64 rowsAffected = -1;    // the row count of a statement without rows
    std::optional<ServerError> error;

    static Reply result(const QList<Column>& columns, const QList<QVariantList>& rows = {});
    static Reply affected(qint64 rows);
    static Reply failure(int number, const QString& message, int severity = 16);
};

class Listener {
public:
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Listens on a loopback address (127.0.0.1 unless given) on the given
    // port, or on a free one; false when it cannot.
    bool start(const QString& address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    // Listens on port 1433 of a loopback address of its own (127.x.y.z), so that
    // a server named without a port reaches it; false when none was free.
    bool startOnDefaultPort();
    quint16 port() const { return m_port; }
    QString address() const { return m_address; }
    // Answers the instance lookups a client sends to UDP port 1434 of the
    // listener's address: the named instance is on the listener's port.
    bool startBrowser(const QString& instance);

    // The database collation the login answer announces (Chinese_PRC_CI_AS unless set).
    void setCollation(const Collation& c);
    Collation collation() const;
    // Admits only this login (the server's error 18456 for any other); without
    // a call every login with a user name is admitted.
    void requireLogin(const QString& user, const QString& password);

    // Statements matching the pattern (case-insensitive regular expression,
    // searched anywhere in the text) get the reply; a rule added later wins
    // over earlier ones. Statements that no rule matches get an empty DONE.
    void on(const QString& pattern, const Reply& reply);

    QList<Login> logins() const;
    QList<Request> requests() const;
    // The texts of batches and RPC statements, in the order they arrived.
    QStringList statements() const;
    // Cancels (attention packets) received.
    int attentions() const;
    // The highest number of sessions that were open at the same time.
    int peakSessions() const;
    void clearRecords();

private:
    struct Rule {
        QRegularExpression pattern;
        Reply reply;
    };
    class Session;
    friend class Session;

    void acceptLoop();
    std::optional<Reply> replyFor(const QString& statement) const;
    void record(const Request& r);
    void recordLogin(const Login& l);
    bool admits(const Login& l) const;

    void browserLoop(QString instance);

    int m_listenFd = -1;
    int m_browserFd = -1;
    QString m_address;
    quint16 m_port = 0;
    std::thread m_acceptor;
    std::thread m_browser;
    std::atomic<bool> m_stopping{false};

    mutable QMutex m_mutex;
    Collation m_collation = Collation::chinesePrc();
    std::optional<std::pair<QString, QString>> m_requiredLogin;
    QList<Rule> m_rules;
    QList<Login> m_logins;
    QList<Request> m_requests;
    int m_attentions = 0;
    int m_openSessions = 0;
    int m_peakSessions = 0;
    int m_nextSession = 1;
    std::vector<int> m_sessionFds;
    std::vector<std::thread> m_sessions;
};

} // namespace tds
