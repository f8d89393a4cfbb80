#pragma once

#include "db/Backend.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The backup a restore takes of the database it is about to replace, so that
// the restore can be taken back: the restore program and the command line
// write it into a folder of its own beside the program's settings
// ("恢复前备份", where the lane journal and the scheduled backup's result
// are kept), named by the time it was taken. The backup is the engine's own
// (DatabaseMaintenance::backup): on SQL Server the server writes the path.
// The start-up removes those older than the undo journal keeps its steps.
// No widgets; failures throw DbError.
namespace PreRestoreBackup {

// The folder of the program in programDir (not created).
QString folder(const QString& programDir);

// "恢复前-yyyyMMdd-HHmmss.bak", with "-2", "-3", … where a backup of that
// second is already there.
QString fileNameFor(const QDateTime& at);

// Backs up the open database into a new file of the folder (created) and
// returns the file's path; throws DbError saying why it failed.
QString take(const QString& connection, Backend backend, const QString& database, const QString& programDir,
             const QDateTime& now = QDateTime::currentDateTime());

// A file as a restore's journal step names it: a path, or a name in the
// folder when the path is too long for the step's note.
QString resolve(const QString& programDir, const QString& named);

// Removes the folder's backups taken more than keepDays days before now
// (none when keepDays is 0 or less); returns the files removed.
QStringList removeExpired(const QString& programDir, int keepDays,
                          const QDateTime& now = QDateTime::currentDateTime());

} // namespace PreRestoreBackup
