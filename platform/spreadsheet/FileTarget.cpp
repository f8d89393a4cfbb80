/*
 * Implements the write-beside-then-rename output. prepare checks the final path and its folder,
 * picks a hidden random temporary name in the same folder and creates that file empty; a writer
 * then fills tempPath(), and commit renames it over the final path. discard, or the destructor
 * when neither commit nor discard ran, deletes the temporary file. m_done marks the target as
 * settled so that the destructor does nothing more.
 */
#include "platform/spreadsheet/FileTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tabulon::spreadsheet {

QString cannotCreateMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("无法创建文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

QString writeFailedMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("写入文件“%1”失败：%2").arg(QDir::toNativeSeparators(path), reason);
}

FileTarget::FileTarget(const QString &finalPath) : m_final(finalPath) {}

FileTarget::~FileTarget()
{
    if (!m_done)
        discard();
}

SheetError FileTarget::prepare()
{
    if (m_final.isEmpty())
        return SheetError::make(SheetError::BadArgument, QStringLiteral("没有给出输出文件名"));
    const QFileInfo fi(m_final);
    if (fi.isDir())
        return SheetError::make(SheetError::CannotCreate,
                                cannotCreateMessage(m_final, QStringLiteral("这是一个文件夹")));
    const QFileInfo dir(fi.absolutePath());
    if (!dir.exists() || !dir.isDir())
        return SheetError::make(SheetError::CannotCreate,
                                cannotCreateMessage(m_final, QStringLiteral("文件夹不存在")));
    if (fi.exists() && !fi.isWritable())
        return SheetError::make(SheetError::CannotCreate,
                                cannotCreateMessage(m_final, QStringLiteral("文件是只读的")));
    // Up to 100 names are tried, each of the form ".report.xls.part482913" (a dot, the file name,
    // and a random number below 1,000,000). If every candidate already exists, m_temp stays empty
    // and the error below is returned.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = fi.absolutePath() + QLatin1Char('/') + QLatin1Char('.')
            + fi.fileName() + QStringLiteral(".part%1").arg(QRandomGenerator::global()->generate() % 1000000);
        if (!QFileInfo::exists(candidate)) {
            m_temp = candidate;
            break;
        }
    }
    if (m_temp.isEmpty())
        return SheetError::make(SheetError::CannotCreate,
                                cannotCreateMessage(m_final, QStringLiteral("无法选择临时文件名")));
    // Probe that the folder accepts a new file.
    QFile probe(m_temp);
    // NewOnly fails if the name appeared after the exists check, so an existing file is never
    // taken over. The empty file stays in place for the writer to open.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return SheetError::make(SheetError::CannotCreate, cannotCreateMessage(m_final, probe.errorString()));
    probe.close();
    return {};
}

SheetError FileTarget::commit()
{
    const QByteArray from = QFile::encodeName(m_temp);
    const QByteArray to = QFile::encodeName(m_final);
    // errno is turned into the reason text before discard() runs, because QFile::remove inside it
    // may change errno.
    if (std::rename(from.constData(), to.constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        discard();
        return SheetError::make(SheetError::CannotCreate, cannotCreateMessage(m_final, reason));
    }
    m_done = true;
    return {};
}

void FileTarget::discard()
{
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
    m_done = true;
}

} // namespace tabulon::spreadsheet
