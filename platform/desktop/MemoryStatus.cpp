/*
 * Parses the kernel's meminfo text and computes the memory load from it. read() scans every "Name:
 * number kB" line and keeps MemTotal and MemAvailable. It marks the result ok only when MemTotal
 * was found. loadPercent() rounds used memory to the nearest whole percent.
 */
#include "MemoryStatus.h"

#include <QFile>
#include <QRegularExpression>

int MemoryStatus::loadPercent() const
{
    if (totalKb <= 0)
        return 0;
    // The clamp keeps the result within 0 to 100. Example: total 8000, available 3000 gives
    // (5000*100+4000)/8000 = 63.
    const qint64 used = qBound<qint64>(0, totalKb - availableKb, totalKb);
    return int((used * 100 + totalKb / 2) / totalKb);
}

MemoryStatus MemoryStatus::read(const QString& meminfo)
{
    MemoryStatus s;
    QFile f(meminfo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return s;
    static const QRegularExpression line(QStringLiteral("^(\\w+):\\s+(\\d+)\\s*kB"), QRegularExpression::MultilineOption);
    bool total = false;
    bool available = false;
    qint64 memFree = 0;
    auto it = line.globalMatch(QString::fromLatin1(f.readAll()));
    while (it.hasNext()) {
        const auto m = it.next();
        const qint64 kb = m.captured(2).toLongLong();
        if (m.captured(1) == QLatin1String("MemTotal")) {
            s.totalKb = kb;
            total = true;
        } else if (m.captured(1) == QLatin1String("MemAvailable")) {
            s.availableKb = kb;
            available = true;
        } else if (m.captured(1) == QLatin1String("MemFree")) {
            memFree = kb;
        }
    }
    if (!available)
        s.availableKb = memFree;   // kernels before 3.14
    s.ok = total;
    return s;
}
