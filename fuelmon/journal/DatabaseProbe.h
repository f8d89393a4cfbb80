#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace fuelmon {

// Asks, every few seconds and on a thread of its own, whether the database
// answers: through a connection of its own made with the settings of the
// program's connection, opened again after every failure. So a server that is
// away (and a connect that waits for its timeout) never holds up the windows.
// Moved to its thread by its owner; Start, Stop and Finish are called queued.
class DatabaseProbe : public QObject {
    Q_OBJECT
public:
    explicit DatabaseProbe(const QString& mainConnection);
    ~DatabaseProbe() override;

public slots:
    void Start(int intervalMs);
    void Stop();
    void Check();
    // Closes its connection; the last call before its thread ends.
    void Finish();

signals:
    void Answered(bool answers, const QString& error);

private:
    QString main_;
    QString own_;
    QTimer* timer_ = nullptr;
};

} // namespace fuelmon
