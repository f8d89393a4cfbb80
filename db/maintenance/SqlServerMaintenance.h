#pragma once

#include "DatabaseMaintenance.h"

// SQL Server: the server's own BACKUP, RESTORE and DBCC statements; the
// server reads and writes the files, so paths are paths on its machine.
class SqlServerMaintenance : public DatabaseMaintenance {
public:
    void backup(const QString& connection, const QString& database, const QString& file) const override;
    void restore(const QString& connection, const QString& database, const QString& file) const override;
    void shrink(const QString& connection, const QString& database) const override;
    void verify(const QString& connection, const QString& database, const QString& file) const override;
    QStringList checkIntegrity(const QString& connection, const QString& database) const override;
    void announcePresence(const QString& connection) const override;
    void withdrawPresence(const QString& connection) const override;
    bool othersPresent(const QString& connection) const override;
    QString restoreNote() const override;
};
