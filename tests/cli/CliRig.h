#pragma once

#include "support/TestDatabase.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The command line as an administrator runs it: a copy of the built
// tabulon-cli in a directory of its own with Para.wdv pointing at the test's
// database (which holds the delivered tables and two users), run as a
// separate process.
//  admin: every right and menu group, empty password.
//  clerk: password "秘密 1", only 查询 and the group 业务数据.
class CliRig {
public:
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QString err;
    };

    explicit CliRig(Backend backend);

    bool isOpen() const { return m_db.isOpen() && m_ready; }
    QString skipReason() const { return m_skipReason; }
    TestDatabase& db() { return m_db; }
    QString appDir() const { return m_appDir.path(); }
    QString file(const QString& name) const { return m_work.filePath(name); }

    // Runs tabulon-cli with the arguments; user and password from the
    // environment unless `stdinText` is given (then from standard input).
    Run run(const QStringList& arguments, const QString& user = QStringLiteral("admin"),
            const QString& password = QString(), const QByteArray* stdinText = nullptr);

    // Rows of the operation log with the operation, as "operator/record".
    QStringList log(const QString& operation);
    void exec(const QString& statement) { m_db.exec(statement); }
    int count(const QString& table) { return m_db.count(table); }
    // 客户 of the sales rows, in 编号 order.
    QStringList customers();

    static QString program();

private:
    TestDatabase m_db;
    QTemporaryDir m_appDir;
    QTemporaryDir m_work;
    QString m_schema;
    bool m_ready = false;
    QString m_skipReason;
};
