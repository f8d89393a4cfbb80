/*
 * Counts the rows of a statement on a worker thread with its own connection, copied from the
 * source's settings, so the caller's connection stays free. request stores a single statement
 * under a shared mutex, bumps a request id and interrupts any count still running. The worker
 * takes the newest statement and drops any answer whose id is no longer the newest. Answers go out
 * through the counted signal and to wait, which blocks until its id is answered or replaced. On
 * SQLite, counts are remembered by statement and data_version, so an unchanged database is
 * answered without counting again.
 */
#include "DataSetCounter.h"

#include "DbError.h"
#include "EngineHandle.h"
#include "Query.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <deque>
#include <condition_variable>
#include <mutex>

namespace {

// Gives each worker's connection a distinct name, so counters on different threads do not share a
// named connection.
std::atomic<int> g_counterNumber{0};

} // namespace

// Owned jointly by the counter and its worker through a shared_ptr; the request fields, the answer
// and the engine handles are guarded by mutex.
struct DataSetCounter::Shared {
    std::mutex mutex;
    std::condition_variable work;       // the worker waits for requests
    std::condition_variable answered;   // callers of wait()

    // The source connection's settings.
    QString driver, database, user, password, host, options;
    int port = -1;

    // Each request, cancel and destruction bumps it, so an older id compares unequal and its
    // answer is dropped.
    quint64 lastId = 0;       // the newest request (or cancel)
    bool pending = false;     // a request waits to be taken
    QString statement;
    QMap<QString, QVariant> params;
    quint64 running = 0;      // the request being counted
    // Time on clock of the last interrupt, or -1, so the worker can tell that a failure may come
    // from an interrupt aimed at an earlier request.
    qint64 interruptedAt = -1;
    QElapsedTimer clock;

    quint64 answeredId = 0;
    Answer answer;
    bool stop = false;

    sqlite3* sqlite = nullptr;   // of the worker's connection, for interrupts
    PGcancel* pgCancel = nullptr;

    // Called with the mutex held.
    void interruptRunning()
    {
        // With nothing running there is nothing to interrupt, and interruptedAt keeps its value.
        if (running == 0)
            return;
        interruptedAt = clock.elapsed();
        if (sqlite)
            sqlite3_interrupt(sqlite);
        if (pgCancel) {
            char error[256];
            // PQcancel asks the server over a separate connection; its error text is not used.
            PQcancel(pgCancel, error, int(sizeof error));
        }
    }
};

class DataSetCounter::Worker : public QThread {
public:
    Worker(std::shared_ptr<Shared> shared, DataSetCounter* owner) : m_shared(std::move(shared)), m_owner(owner) {}

protected:
    void run() override
    {
        // The connection is made and used only on this thread, as Qt requires for a named
        // connection.
        const QString name = QStringLiteral("DataSetCounter#%1").arg(++g_counterNumber);
        {
            Shared& s = *m_shared;
            while (true) {
                quint64 id = 0;
                QString statement;
                QMap<QString, QVariant> params;
                {
                    std::unique_lock lock(s.mutex);
                    // stop is checked before pending, so a destruction while a request waits ends
                    // the loop without counting it.
                    s.work.wait(lock, [&] { return s.stop || s.pending; });
                    if (s.stop)
                        break;
                    id = s.lastId;
                    statement = s.statement;
                    params = s.params;
                    // Clearing pending lets a request that arrives during the count set it again,
                    // so that request is taken next.
                    s.pending = false;
                    s.running = id;
                }
                const qint64 startedAt = s.clock.elapsed();
                Answer a = count(name, statement, params);
                {
                    std::unique_lock lock(s.mutex);
                    // A cancel meant for the request before may reach the engine late
                    // (PostgreSQL takes it on a connection of its own): try once more.
                    if (!a.error.isEmpty() && id == s.lastId && s.interruptedAt >= startedAt - 1000) {
                        s.interruptedAt = -1;
                        // The lock is released during the retry, so requests and cancels are not
                        // held up by the count.
                        lock.unlock();
                        a = count(name, statement, params);
                        lock.lock();
                    }
                    // running is cleared before the answer is stored, so a later interrupt is not
                    // sent for a finished count.
                    s.running = 0;
                    if (id != s.lastId || s.stop)
                        continue;   // replaced meanwhile: the answer is dropped
                    s.answeredId = id;
                    s.answer = a;
                    // Queued to the owner's thread; the owner cannot go away while the mutex is held.
                    emit m_owner->counted(id, a.count, a.error);
                }
                // Waiters are woken after the lock is released, and each compares answeredId with
                // its own id.
                s.answered.notify_all();
            }
            // The connection is closed and the cancel handle freed before the connection name is
            // removed.
            closeConnection(name);
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    Answer count(const QString& name, const QString& statement, const QMap<QString, QVariant>& params)
    {
        Answer a;
        a.done = true;
        // The connection is opened on the first count, and again whenever it is not open.
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase();
        if (!db.isValid() || !db.isOpen()) {
            db = openConnection(name, &a.error);
            if (!a.error.isEmpty())
                return a;
        }
        // Read before the count: a change committed meanwhile makes the next ask count again.
        const qint64 version = dataVersion(db);
        const QString key = rememberedKey(statement, params);
        // Only SQLite gives a version; on other engines every request runs the count.
        if (version >= 0)
            for (const Remembered& r : m_remembered)
                if (r.version == version && r.key == key) {
                    a.count = r.count;
                    return a;
                }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        try {
            if (!q.prepare(statement))
                throw DbError(DbError::engineText(q.lastError()), statement);
            Query::bindParams(q, statement, params);
            // The statement must return a row whose first column is the number; no row is a
            // failure.
            if (!q.exec() || !q.next())
                throw DbError(DbError::engineText(q.lastError()), statement);
            a.count = q.value(0).toLongLong();
        } catch (const DbError& e) {
            // An engine error without text still yields a non-empty error, because an empty error
            // means success to the retry check and the callers.
            a.error = e.message().isEmpty() ? QStringLiteral("计数失败") : e.message();
        }
        if (version >= 0 && a.error.isEmpty()) {
            // Entries of another version can never match again and are removed, as is an older
            // count of the same key; eight entries at version 5 and a count at version 6 leave
            // just the new one.
            std::erase_if(m_remembered, [&](const Remembered& r) { return r.key == key || r.version != version; });
            // Keeps at most kRemembered entries by dropping the oldest from the back before the
            // new one goes to the front.
            if (m_remembered.size() >= kRemembered)
                m_remembered.pop_back();
            m_remembered.push_front({key, version, a.count});
        }
        return a;
    }

    // SQLite's data_version of the worker's connection: it changes whenever another
    // connection commits a change to the database (this one only reads). -1 elsewhere.
    static qint64 dataVersion(QSqlDatabase& db)
    {
        if (!EngineHandle::sqlite(db))
            return -1;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("pragma data_version")) || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }

    static QString rememberedKey(const QString& statement, const QMap<QString, QVariant>& params)
    {
        QString key = statement;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            key += QLatin1Char('\n') + it.key() + QLatin1Char('=') + QString::number(it.value().typeId()) + QLatin1Char(':')
                   + (it.value().typeId() == QMetaType::QByteArray ? QString::fromLatin1(it.value().toByteArray().toHex())
                                                                   : it.value().toString());
        return key;
    }

    QSqlDatabase openConnection(const QString& name, QString* error)
    {
        Shared& s = *m_shared;
        // Reuses the named connection when it exists, setting every value again before opening it.
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(s.driver, name);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setConnectOptions(s.options);
        if (!db.open()) {
            *error = DbError::engineText(db.lastError());
            return db;
        }
        // The handles are stored under the lock because interruptRunning reads them from the
        // caller's thread.
        std::lock_guard lock(s.mutex);
        s.sqlite = EngineHandle::sqlite(db);
        if (PGconn* conn = EngineHandle::postgres(db))
            s.pgCancel = PQgetCancel(conn);
        return db;
    }

    void closeConnection(const QString& name)
    {
        Shared& s = *m_shared;
        {
            std::lock_guard lock(s.mutex);
            // Cleared before the connection closes, so no interrupt is sent to a closed handle.
            s.sqlite = nullptr;
            if (s.pgCancel)
                PQfreeCancel(s.pgCancel);
            s.pgCancel = nullptr;
        }
        if (QSqlDatabase::contains(name))
            QSqlDatabase::database(name, false).close();
    }

    std::shared_ptr<Shared> m_shared;
    DataSetCounter* m_owner;

    // The last counts, newest first, with the data_version they were counted at: a
    // statement counted again while nothing was committed since is answered from here
    // (clearing a filter, going back to a filter used before).
    struct Remembered {
        QString key;   // statement and parameters
        qint64 version = 0;
        qint64 count = 0;
    };
    static constexpr size_t kRemembered = 8;
    std::deque<Remembered> m_remembered;
};

DataSetCounter::DataSetCounter(const QSqlDatabase& source, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    Shared& s = *m_shared;
    s.driver = source.driverName();
    s.database = source.databaseName();
    s.user = source.userName();
    s.password = source.password();
    s.host = source.hostName();
    s.port = source.port();
    s.options = source.connectOptions();
    s.clock.start();
    // The worker starts at once but opens no connection until the first request arrives.
    m_worker = new Worker(m_shared, this);
    m_worker->start();
}

DataSetCounter::~DataSetCounter()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        // Bumping lastId makes any running count's answer drop, and lets every waiter's check
        // succeed.
        ++m_shared->lastId;
        m_shared->interruptRunning();
    }
    m_shared->work.notify_all();
    m_shared->answered.notify_all();
    // Blocks until the worker has left its loop and closed its connection, so the worker is
    // finished before this object goes away.
    m_worker->wait();
    delete m_worker;
}

bool DataSetCounter::canCount(const QSqlDatabase& source)
{
    if (!source.isValid() || !source.isOpen())
        return false;
    // An SQLite database without a file (in memory, temporary) is seen by its own connection only.
    if (sqlite3* db = EngineHandle::sqlite(source)) {
        const char* file = sqlite3_db_filename(db, "main");
        // An empty file name, as for an in-memory or temporary database, gives false.
        return file && *file;
    }
    return true;
}

quint64 DataSetCounter::request(const QString& countStatement, const QMap<QString, QVariant>& params)
{
    quint64 id = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        id = ++m_shared->lastId;
        m_shared->statement = countStatement;
        m_shared->params = params;
        m_shared->pending = true;
        // Only one request is kept: a newer one overwrites a statement not yet taken and
        // interrupts one being counted.
        m_shared->interruptRunning();
    }
    m_shared->work.notify_one();
    return id;
}

void DataSetCounter::cancel()
{
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->lastId;
        // Clearing pending means a request not yet taken is never counted.
        m_shared->pending = false;
        m_shared->interruptRunning();
    }
    m_shared->answered.notify_all();
}

DataSetCounter::Answer DataSetCounter::wait(quint64 id, int timeoutMs)
{
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    // Ready when this id has been answered, a later request or cancel has replaced it, or the
    // counter is stopping.
    const auto ready = [&] { return s.answeredId == id || s.lastId != id || s.stop; };
    // A negative timeout waits without limit.
    if (timeoutMs < 0)
        s.answered.wait(lock, ready);
    else
        s.answered.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // Checked again after waking, because a timed wait can return before its id is answered.
    if (s.answeredId == id)
        return s.answer;
    // A replaced, cancelled or timed-out wait gets a default Answer, never the answer to another
    // request.
    return {};
}
