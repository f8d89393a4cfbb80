#pragma once

#include <QProcess>
#include <QString>

// Two connected pseudo-terminals made by socat, reachable as <dir>/<name> (the side the
// link opens) and <dir>/<name>-meter (the meter's side).
class PtyPair
{
public:
    PtyPair(const QString& dir, const QString& name);
    ~PtyPair();

    // Starts socat and waits until both links exist.
    bool Start();

    // Ends socat: both sides hang up, as when a meter is unplugged.
    void Stop();

    QString LinkSide() const { return linkSide_; }
    QString MeterSide() const { return meterSide_; }

private:
    QString linkSide_;
    QString meterSide_;
    QProcess socat_;
};
