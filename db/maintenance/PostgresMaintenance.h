/*
 * Declares the PostgreSQL engine's implementation of the DatabaseMaintenance interface: every
 * public method is an override taking the Qt connection name and, where the operation needs them,
 * the database and the file, including checkBackup alongside backup, restore, shrink, verify,
 * checkIntegrity and the three presence calls.
 */
#pragma once

#include "DatabaseMaintenance.h"

// PostgreSQL: pg_dump / pg_restore archives of the connection's schema.
class PostgresMaintenance : public DatabaseMaintenance {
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

    // PgTarget is only declared here; being public, it can be named outside the class, and
    // restoreScript takes one by const reference.
    struct PgTarget;

private:
    // Static, so the script it returns is built from the target, the chosen file and the work
    // directory without any object state.
    static QString restoreScript(const PgTarget& t, const QString& chosen, const QString& workDir);
};
