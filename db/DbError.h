#pragma once

#include <QSqlError>
#include <QString>
#include <stdexcept>

// A failed statement or connection: the engine's own text and the statement
// that failed. The data layer throws it; window code decides what the user sees.
class DbError : public std::runtime_error {
public:
    DbError(const QString& message, const QString& statement = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement) {}
    const QString& message() const { return m_message; }
    const QString& statement() const { return m_statement; }
    // The database was busy with another connection's write, also after the
    // statement was tried again: the data itself may be fine.
    bool busy() const { return m_busy; }
    DbError& setBusy(bool busy = true)
    {
        m_busy = busy;
        return *this;
    }

    // The engine's own words for a failure, falling back to the driver's.
    static QString engineText(const QSqlError& e)
    {
        const QString text = e.databaseText().trimmed();
        return text.isEmpty() ? e.text().trimmed() : text;
    }

    // The statement met a database that another connection holds locked
    // (SQLite's "database is locked" / "table is locked", a lock that
    // PostgreSQL could not take): trying again later may succeed.
    static bool isBusy(const QSqlError& e)
    {
        const QString code = e.nativeErrorCode();
        return code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("55P03");
    }

private:
    QString m_message;
    QString m_statement;
    bool m_busy = false;
};
