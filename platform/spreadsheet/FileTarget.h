#pragma once
// An output written beside its final name and moved over it only when complete, so
// that a failed export leaves no partial file (and an existing file untouched).
// Internal to the spreadsheet library.

#include "platform/spreadsheet/SheetTypes.h"

#include <QString>

namespace tabulon::spreadsheet {

class FileTarget {
public:
    explicit FileTarget(const QString &finalPath);
    ~FileTarget(); // removes the temporary file unless committed

    // Checks that the final name can be written and picks the temporary name.
    SheetError prepare();
    QString tempPath() const { return m_temp; }
    QString finalPath() const { return m_final; }
    // Moves the temporary file over the final name.
    SheetError commit();
    void discard();

    FileTarget(const FileTarget &) = delete;
    FileTarget &operator=(const FileTarget &) = delete;

private:
    QString m_final;
    QString m_temp;
    bool m_done = false;
};

// The message texts shared by the writers.
QString cannotCreateMessage(const QString &path, const QString &reason);
QString writeFailedMessage(const QString &path, const QString &reason);

} // namespace tabulon::spreadsheet
