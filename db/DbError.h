#pragma once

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

private:
    QString m_message;
    QString m_statement;
};
