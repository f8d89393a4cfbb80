#pragma once

#include "fuelmon/journal/LaneJournal.h"
#include "fuelmon/journal/LoadingStore.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

class SqlDialect;

namespace fuelmon {

class DatabaseProbe;

// Keeps the lane console's loadings until the database holds them. A loading
// taken goes into the local journal first (a synchronous commit), then the
// journal's loadings are stored in order while the database answers. When it
// does not, they wait: a probe on a thread of its own asks every few seconds
// whether the database answers again, and then the program's connection is
// opened again and the waiting loadings are stored, each exactly once, and
// leave the journal only after their commit. A loading the database refuses
// stays with the reason and is offered again at each later round. Works on
// the user-interface thread; no widgets.
class LoadingKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int ProbeIntervalMs = 3000;

    // What became of a loading taken.
    struct Taken {
        enum Status {
            Stored,    // in the database
            Waiting,   // in the journal; the database did not answer
            Refused,   // in the journal; the database refused it (reason)
            Lost,      // neither journal nor database took it (reason)
        };
        Status status = Lost;
        QString reason;
    };

    LoadingKeeper(const QString& connection, const SqlDialect& dialect, const QString& journalPath,
                  QObject* parent = nullptr);
    ~LoadingKeeper() override;

    // Why the journal cannot be used; empty when it can.
    QString JournalProblem() const { return journalProblem_; }
    QString JournalPath() const { return journalPath_; }

    // Takes a loading (its key and time are made here when empty).
    Taken Take(JournalEntry entry);
    // Stores the journal's loadings in order while the database answers.
    void Drain();

    int Waiting() const;
    int Waiting(int lane) const { return waiting_.value(lane); }
    int Refused() const { return refusedCount_; }
    // The reason the database gave for the newest refused loading of the lane.
    QString RefusalOf(int lane) const { return refusals_.value(lane); }
    // True while the database did not answer the last attempt.
    bool DatabaseAway() const { return away_; }
    QString AwayReason() const { return awayReason_; }
    bool Probing() const { return probing_; }

    void SetProbeInterval(int ms) { probeIntervalMs_ = ms; }

signals:
    // The counts or the reasons changed.
    void WaitingChanged();
    // The program's connection answers again after it had not.
    void DatabaseBack();
    // Loadings from the journal reached the database.
    void RecordsStored(int count);

private:
    void ProbeAnswered(bool answers, const QString& error);
    void Refresh();
    Taken StoreWithoutJournal(const JournalEntry& entry);

    QString connection_;
    QString journalPath_;
    std::unique_ptr<LaneJournal> journal_;
    QString journalProblem_;
    LoadingStore store_;
    QThread probeThread_;
    DatabaseProbe* probe_ = nullptr;
    int probeIntervalMs_ = ProbeIntervalMs;
    bool probing_ = false;
    bool away_ = false;
    bool draining_ = false;
    QString awayReason_;
    QMap<int, int> waiting_;
    QMap<int, QString> refusals_;
    int refusedCount_ = 0;
};

} // namespace fuelmon
