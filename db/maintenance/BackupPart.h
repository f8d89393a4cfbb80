#pragma once

#include <QString>

// The file a backup is written to before it replaces its target:
// "<target>.part-<8 hex digits>" beside the target. While the object lives
// the file is held under a lock of its own (an open-file-description lock on
// a byte far beyond any data, which the engines' own locks never touch), so a
// later backup can tell the part file of a backup that was killed (no lock
// any more) from one that is still being written.
class BackupPart {
public:
    // Creates and locks the part file; throws DbError.
    explicit BackupPart(const QString& target);
    // Removes the part file and its SQLite journals unless it replaced the target.
    ~BackupPart();
    BackupPart(const BackupPart&) = delete;
    BackupPart& operator=(const BackupPart&) = delete;

    const QString& path() const { return m_path; }
    // Moves the finished part over the target; throws DbError.
    void replaceTarget();

    // Removes from dir the part files whose backup was killed, with their
    // SQLite journals (-journal, -wal, -shm), and journals left without their
    // part file. A part file under its lock stays. Returns the files removed.
    static int removeStale(const QString& dir);

private:
    QString m_target;
    QString m_path;
    int m_fd = -1;
    bool m_done = false;
};
