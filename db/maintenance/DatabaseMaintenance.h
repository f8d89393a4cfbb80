#pragma once

#include "db/Backend.h"

#include <QString>
#include <QStringList>
#include <memory>

// Backup, restore and shrink of the whole database on an open connection, one
// class per engine. `database` is the stored database name (DatabaseName).
// Each step throws DbError with what failed.
//  - backup writes a full backup to the file and reads it back: it must open
//    and hold the system's tables. A failed backup leaves a file already at
//    that path as it was, where the engine writes it locally.
//  - restore replaces the database with the backup; a file that is not a
//    sound backup of this system's database changes nothing.
//  - checkBackup runs every check of the restore on the file and changes
//    nothing; it throws DbError saying why the file would be refused.
//  - verify reads a backup file back to its end, as a restore would, and
//    checks that it is a sound backup of the system's database.
//  - checkIntegrity runs the engine's own check of the open database and
//    returns one text per problem found (none when it is sound).
//  - announcePresence: a program of the system says that it works on the
//    database for as long as its connection stays open; othersPresent tells
//    whether another program does so now (the restore of the command line
//    refuses then). withdrawPresence ends the announcement before the
//    connection closes.
class DatabaseMaintenance {
public:
    virtual ~DatabaseMaintenance() = default;

    virtual void backup(const QString& connection, const QString& database, const QString& file) const = 0;
    virtual void restore(const QString& connection, const QString& database, const QString& file) const = 0;
    virtual void shrink(const QString& connection, const QString& database) const = 0;
    virtual void verify(const QString& connection, const QString& database, const QString& file) const = 0;
    virtual QStringList checkIntegrity(const QString& connection, const QString& database) const = 0;

    virtual void announcePresence(const QString& connection) const = 0;
    virtual void withdrawPresence(const QString& connection) const = 0;
    virtual bool othersPresent(const QString& connection) const = 0;
    virtual void checkBackup(const QString& connection, const QString& database, const QString& file) const;
    // What a restore does beyond what the restore window's notes say, for one
    // more note there; empty when nothing.
    virtual QString restoreNote() const { return {}; }

    static std::unique_ptr<DatabaseMaintenance> forBackend(Backend backend);
};
