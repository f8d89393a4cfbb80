#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QSqlDatabase;

// Counts the rows of a grid's statement on a connection and thread of its
// own, so that the grid shows its first rows while the engine counts. A newer
// request replaces an older one: a count still running is interrupted and its
// answer dropped. Answers arrive through counted() on the owner's thread, or
// can be waited for. On SQLite a statement counted again while no connection
// has committed a change since (its data_version) is answered from the last count.
class DataSetCounter : public QObject {
    Q_OBJECT
public:
    // The connection settings are copied from the source connection.
    explicit DataSetCounter(const QSqlDatabase& source, QObject* parent = nullptr);
    ~DataSetCounter() override;

    // Whether a connection of its own sees the source's rows (not so for a
    // database that lives in the source connection's memory).
    static bool canCount(const QSqlDatabase& source);

    // Starts counting; the id names the request in counted() and wait().
    quint64 request(const QString& countStatement, const QMap<QString, QVariant>& params);
    // Drops the running or waiting request.
    void cancel();

    struct Answer {
        bool done = false;
        qint64 count = 0;
        QString error;   // the engine's text when the count failed
    };
    // Blocks until the request is answered or timeoutMs passed (-1: no limit).
    Answer wait(quint64 id, int timeoutMs = -1);

signals:
    void counted(quint64 id, qint64 count, const QString& error);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    class Worker;
    Worker* m_worker = nullptr;
};
