#pragma once

#include <QSqlError>
#include <QString>
#include <stdexcept>

// A failed statement or connection: the engine's own text and the statement
// that failed. The data layer throws it; window code decides what the user sees.
class DbError : public std::runtime_error {
public:
    DbError(const QString& message, const QString& statement = {}, const QString& engineCode = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement), m_code(engineCode) {}
    const QString& message() const { return m_message; }
    const QString& statement() const { return m_statement; }
    // The engine's code of the failure (QSqlError::nativeErrorCode), when an engine failed.
    const QString& engineCode() const { return m_code; }
    // The database was busy with another connection's write (SQLite's
    // "database is locked" / "table is locked", a lock that PostgreSQL could
    // not take): the data itself may be fine, and trying again later may succeed.
    bool busy() const { return isBusy(m_code); }

    // The engine's own words for a failure, falling back to the driver's.
    static QString engineText(const QSqlError& e)
    {
        const QString text = e.databaseText().trimmed();
        return text.isEmpty() ? e.text().trimmed() : text;
    }

    static bool isBusy(const QString& engineCode)
    {
        return engineCode == QLatin1String("5") || engineCode == QLatin1String("6") || engineCode == QLatin1String("55P03");
    }

    // The database has no room left on its disk (SQLite SQLITE_FULL, PostgreSQL
    // disk_full, SQL Server a full file group or log).
    static bool isDiskFull(const QString& engineCode)
    {
        return engineCode == QLatin1String("13") || engineCode == QLatin1String("53100")
               || engineCode == QLatin1String("1105") || engineCode == QLatin1String("9002");
    }

private:
    QString m_message;
    QString m_statement;
    QString m_code;
};
