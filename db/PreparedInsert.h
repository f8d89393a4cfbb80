#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// An insert statement prepared once and run again and again with new values
// inside the caller's transaction. On SQLite it runs on the connection's own
// handle through SQLite's own calls, which cost a fraction of the driver's
// binding; every value is stored exactly as the driver would store it (the same
// storage class and the same value). Other engines go through the driver.
class PreparedInsert {
public:
    explicit PreparedInsert(const QSqlDatabase& db);
    ~PreparedInsert();
    PreparedInsert(const PreparedInsert&) = delete;
    PreparedInsert& operator=(const PreparedInsert&) = delete;

    // Prepares the statement (positional placeholders "?"); false with the
    // engine's text in errorText() when the engine refuses it.
    bool prepare(const QString& statement);
    // The value of placeholder pos (from 0). A text is not copied: the value
    // must stay as it is until exec() has run.
    void bind(int pos, const QVariant& value);
    // Runs the statement with the values bound; false with the engine's text
    // and code when the engine refuses.
    bool exec();
    // Lets go of the statement (also done by the destructor).
    void finish();

    const QString& errorText() const { return m_errorText; }
    const QString& errorCode() const { return m_errorCode; }

private:
    void sqliteFailed(int rc);
    int bindText(int index, const QString& text);

    QSqlDatabase m_db;
    sqlite3* m_sqlite = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    int m_bindError = 0;             // SQLite: the first failed bind since the last exec
    // SQLite: each placeholder's text in UTF-8, kept until it is bound again.
    struct Utf8Buffer {
        std::unique_ptr<char[]> data;
        qsizetype capacity = 0;
    };
    std::vector<Utf8Buffer> m_utf8;
    std::optional<QSqlQuery> m_query; // other engines
    QString m_errorText;
    QString m_errorCode;
};
