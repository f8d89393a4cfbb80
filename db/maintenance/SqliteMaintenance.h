#pragma once

#include "DatabaseMaintenance.h"

// The embedded database: backups through SQLite's online backup API; the
// restore checks a private copy fully and replaces the contents in one
// transaction that is checked before it commits.
class SqliteMaintenance : public DatabaseMaintenance {
public:
    void backup(const QString& connection, const QString& database, const QString& file) const override;
    void restore(const QString& connection, const QString& database, const QString& file) const override;
    void shrink(const QString& connection, const QString& database) const override;
    void verify(const QString& connection, const QString& database, const QString& file) const override;
    QStringList checkIntegrity(const QString& connection, const QString& database) const override;
    void announcePresence(const QString& connection) const override;
    void withdrawPresence(const QString& connection) const override;
    bool othersPresent(const QString& connection) const override;
    void checkBackup(const QString& connection, const QString& database, const QString& file) const override;
};
