#pragma once

#include <QString>

// The machine's physical memory, from /proc/meminfo.
struct MemoryStatus {
    bool ok = false;
    qint64 totalKb = 0;       // MemTotal
    qint64 availableKb = 0;   // MemAvailable
    // Percentage of physical memory in use, 0 to 100.
    int loadPercent() const;

    static MemoryStatus read(const QString& meminfo = QStringLiteral("/proc/meminfo"));
};
