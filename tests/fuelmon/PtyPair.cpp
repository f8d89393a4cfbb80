/*
 * Runs socat to join two pseudo-terminals, published as symlinks named after the link and meter
 * sides. Start returns only once both links exist, and the destructor always calls Stop, so a pair
 * never outlives its owner.
 */
#include "PtyPair.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

PtyPair::PtyPair(const QString& dir, const QString& name)
    : linkSide_(dir + QLatin1Char('/') + name)
    , meterSide_(dir + QLatin1Char('/') + name + QStringLiteral("-meter"))
{
}

PtyPair::~PtyPair()
{
    Stop();
}

bool PtyPair::Start()
{
    socat_.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + linkSide_,
                                           QStringLiteral("pty,raw,echo=0,link=") + meterSide_});
    if (!socat_.waitForStarted(10000))
        return false;
    // socat creates the links some time after it has started, so this polls every 10 ms for up to
    // 10 s.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(linkSide_) && QFileInfo::exists(meterSide_))
            return true;
        QThread::msleep(10);
    }
    return false;
}

void PtyPair::Stop()
{
    if (socat_.state() == QProcess::NotRunning)
        return;
    socat_.terminate();
    // If socat ignores terminate for 5 s, it is killed.
    if (!socat_.waitForFinished(5000)) {
        socat_.kill();
        socat_.waitForFinished(5000);
    }
}
