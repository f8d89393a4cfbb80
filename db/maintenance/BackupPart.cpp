/*
 * Writes a backup under a new "<target>.part-xxxxxxxx" name beside its target and holds it under a
 * non-blocking open-file-description write lock while the object lives. replaceTarget renames it
 * over the target; otherwise the destructor removes it with its SQLite journals. removeStale tries
 * the same lock on each part file it finds: a killed backup's descriptor is closed, so only its
 * lock is free.
 */
#include "BackupPart.h"

#include "db/DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kJournals[] = {"-journal", "-wal", "-shm"};

// The byte that carries the lock: far beyond any data, and away from the
// bytes SQLite locks (around 1 GiB).
constexpr off_t kLockByte = off_t(1) << 62;

bool lockWrite(int fd)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kLockByte;
    l.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

void removeWithJournals(const QString& part)
{
    QFile::remove(part);
    for (const char* j : kJournals)
        QFile::remove(part + QLatin1String(j));
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

BackupPart::BackupPart(const QString& target) : m_target(QFileInfo(target).absoluteFilePath())
{
    // Up to 8 random names are tried; O_EXCL makes a name that already exists fail with EEXIST,
    // which alone leads to another try, and any other error stops at once.
    for (int attempt = 0; attempt < 8 && m_fd < 0; ++attempt) {
        m_path = m_target + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0)
        throw DbError(QStringLiteral("备份文件无法写入：%1").arg(errnoText()), m_path);
    // Without this lock a concurrent removeStale would take the new file for a killed backup's.
    if (!lockWrite(m_fd)) {
        const QString why = errnoText();
        ::close(m_fd);
        QFile::remove(m_path);
        throw DbError(QStringLiteral("备份文件无法加锁：%1").arg(why), m_path);
    }
}

BackupPart::~BackupPart()
{
    // Once replaced, the part path names no file any more, so only journals left under it go.
    if (!m_done)
        removeWithJournals(m_path);
    else
        for (const char* j : kJournals)
            QFile::remove(m_path + QLatin1String(j));
    if (m_fd >= 0)
        ::close(m_fd);   // the lock goes with the descriptor
}

void BackupPart::replaceTarget()
{
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0)
        throw DbError(QStringLiteral("备份文件无法写入：%1").arg(errnoText()), m_target);
    // Set only after the rename succeeded, so a failed rename still lets the destructor remove the
    // part.
    m_done = true;
}

int BackupPart::removeStale(const QString& dir)
{
    static const QRegularExpression name(QStringLiteral("^(.+\\.part-[0-9a-f]{8})(-journal|-wal|-shm)?$"));
    int removed = 0;
    const QDir d(dir);
    for (const QString& entry : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch())
            continue;
        const QString part = d.filePath(m.captured(1));
        // For "db.bak.part-1a2b3c4d-wal", group 1 is "db.bak.part-1a2b3c4d" and group 2 is "-wal".
        if (m.capturedLength(2) > 0) {
            // A journal whose part file is gone belongs to nobody.
            if (!QFileInfo::exists(part) && QFile::remove(d.filePath(entry)))
                ++removed;
            continue;
        }
        const int fd = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Granted only when no other open description holds the lock, that is when the backup that
        // made the file is gone.
        const bool free = lockWrite(fd);
        if (free) {
            for (const char* j : kJournals)
                removed += QFile::remove(part + QLatin1String(j)) ? 1 : 0;
            removed += QFile::remove(part) ? 1 : 0;
        }
        ::close(fd);
    }
    return removed;
}
