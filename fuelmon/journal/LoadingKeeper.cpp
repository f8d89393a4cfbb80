/*
 * Keeps each lane loading in a local journal until the database holds it, with direct storing as a
 * fallback when the journal can't be used. Take appends the loading to the journal, then Drain
 * stores the journal's entries in order through LoadingStore and removes each one only after it is
 * in the database. A refusal is saved on its entry and the next entry is tried. An unreachable
 * database stops the round and sets away_. Refresh recounts the entries per lane and starts the
 * probe thread while any wait. ProbeAnswered reopens the connection and calls Drain once the
 * database answers.
 */
#include "fuelmon/journal/LoadingKeeper.h"

#include "db/ConnectionCheck.h"
#include "db/DbError.h"
#include "fuelmon/journal/DatabaseProbe.h"

#include <numeric>

namespace fuelmon {

LoadingKeeper::LoadingKeeper(const QString& connection, const SqlDialect& dialect, const QString& journalPath,
                             QObject* parent)
    : QObject(parent)
    , connection_(connection)
    , journalPath_(journalPath)
    , store_(connection, dialect)
{
    try {
        // When the journal can't be opened, journal_ stays null and every Take goes through
        // StoreWithoutJournal.
        journal_ = std::make_unique<LaneJournal>(journalPath);
    } catch (const DbError& e) {
        journalProblem_ = e.message();
    }
    probe_ = new DatabaseProbe(connection);
    probe_->moveToThread(&probeThread_);
    // The probe is deleted on its own thread once that thread's event loop has finished.
    connect(&probeThread_, &QThread::finished, probe_, &QObject::deleteLater);
    connect(probe_, &DatabaseProbe::Answered, this, &LoadingKeeper::ProbeAnswered, Qt::QueuedConnection);
    probeThread_.setObjectName(QStringLiteral("DatabaseProbe"));
    probeThread_.start();
    // Entries left in the journal from an earlier run are counted here, and if any wait the probe
    // starts at once.
    Refresh();
}

LoadingKeeper::~LoadingKeeper()
{
    // This blocks until Finish has run on the probe thread, and only then is that thread asked to
    // quit.
    QMetaObject::invokeMethod(probe_, &DatabaseProbe::Finish, Qt::BlockingQueuedConnection);
    probeThread_.quit();
    probeThread_.wait();
}

int LoadingKeeper::Waiting() const
{
    // This sums the per-lane counts; for example {1: 2, 3: 1} gives 3.
    return std::accumulate(waiting_.cbegin(), waiting_.cend(), 0);
}

LoadingKeeper::Taken LoadingKeeper::Take(JournalEntry entry)
{
    if (entry.key.isEmpty())
        entry.key = LaneJournal::NewKey();
    if (!entry.takenAt.isValid())
        entry.takenAt = QDateTime::currentDateTime();
    // A journal that failed to open or failed to append means the loading is stored directly or
    // lost.
    if (!journal_)
        return StoreWithoutJournal(entry);
    try {
        journal_->Append(entry);
    } catch (const DbError& e) {
        journalProblem_ = e.message();
        return StoreWithoutJournal(entry);
    }

    // Behind the loadings already waiting, in the order they were taken.
    if (!away_)
        Drain();
    else
        Refresh();

    try {
        // The entry is looked up again after the drain. Still present with a reason means Refused,
        // still present without one means Waiting, and gone means the drain stored it.
        for (const JournalEntry& kept : journal_->Entries()) {
            if (kept.id != entry.id)
                continue;
            if (!kept.reason.isEmpty())
                return {Taken::Refused, kept.reason};
            return {Taken::Waiting, awayReason_};
        }
    } catch (const DbError& e) {
        // The append succeeded, so the loading is in the journal even though it can't be read back
        // now.
        return {Taken::Waiting, e.message()};
    }
    return {Taken::Stored, {}};
}

LoadingKeeper::Taken LoadingKeeper::StoreWithoutJournal(const JournalEntry& entry)
{
    // Without the journal the loading goes to the database at once, as the
    // console did before it kept one; if that fails too it exists nowhere.
    const StoreOutcome outcome = store_.Store(entry);
    if (outcome.InDatabase())
        return {Taken::Stored, {}};
    if (outcome.result == StoreOutcome::Unreachable) {
        // away_ is set although nothing waits in the journal, so DatabaseAway still reports the
        // failed attempt.
        away_ = true;
        awayReason_ = outcome.reason;
    }
    // The status is Lost for both a refused and an unreachable outcome, because the journal never
    // held the loading.
    return {Taken::Lost, journalProblem_ + QLatin1Char('\n') + outcome.reason};
}

void LoadingKeeper::Drain()
{
    // draining_ makes a nested call during a running round return at once.
    if (!journal_ || draining_)
        return;
    draining_ = true;
    const bool wasAway = away_;
    bool unreachable = false;
    int stored = 0;
    try {
        for (const JournalEntry& e : journal_->Entries()) {
            const StoreOutcome outcome = store_.Store(e);
            // AlreadyStored also counts here, because an earlier commit whose answer was lost
            // still means the entry can leave the journal.
            if (outcome.InDatabase()) {
                // Only after the commit does the loading leave the journal.
                journal_->Remove(e.id);
                ++stored;
                continue;
            }
            // A refused entry stays and later entries are still tried. Its reason is rewritten
            // only when the database's reason changed.
            if (outcome.result == StoreOutcome::Refused) {
                if (outcome.reason != e.reason)
                    journal_->SetReason(e.id, outcome.reason);
                continue;
            }
            unreachable = true;
            awayReason_ = outcome.reason;
            // The round stops at the first unreachable outcome, so the remaining entries keep
            // their order for the next round.
            break;
        }
    } catch (const DbError& e) {
        // The journal itself failed: what it holds stays for the next round.
        journalProblem_ = e.message();
    }
    // away_ reflects only this round; a journal failure without an unreachable outcome leaves it
    // false.
    away_ = unreachable;
    draining_ = false;
    Refresh();
    if (wasAway && !away_)
        emit DatabaseBack();
    if (stored > 0)
        emit RecordsStored(stored);
}

void LoadingKeeper::ProbeAnswered(bool answers, const QString& error)
{
    if (!answers) {
        // While the database stays silent, only a changed error text is passed on, so the panel
        // isn't signalled every few seconds.
        if (away_ && error != awayReason_) {
            awayReason_ = error;
            emit WaitingChanged();
        }
        return;
    }
    QString reviveError;
    // The program's own connection is reopened before draining; when the database was not away,
    // the probe ran only for refused entries and Drain runs directly.
    if (away_ && !ConnectionCheck::revive(connection_, &reviveError)) {
        awayReason_ = reviveError;
        emit WaitingChanged();
        return;
    }
    Drain();
}

void LoadingKeeper::Refresh()
{
    waiting_.clear();
    refusals_.clear();
    refusedCount_ = 0;
    if (journal_) {
        try {
            for (const JournalEntry& e : journal_->Entries()) {
                // waiting_ counts refused entries too, so a refused loading keeps the probe
                // running and is offered again on each answer.
                waiting_[e.lane] += 1;
                if (!e.reason.isEmpty()) {
                    // A lane's reason is overwritten by each later refused entry in journal order.
                    refusals_[e.lane] = e.reason;
                    ++refusedCount_;
                }
            }
        } catch (const DbError& e) {
            journalProblem_ = e.message();
        }
    }
    // The probe runs while loadings wait, and only then.
    const bool wanted = Waiting() > 0;
    // probing_ records the last request sent, so Start or Stop is queued only when the need
    // changes.
    if (wanted != probing_) {
        probing_ = wanted;
        if (wanted)
            QMetaObject::invokeMethod(probe_, "Start", Qt::QueuedConnection, Q_ARG(int, probeIntervalMs_));
        else
            QMetaObject::invokeMethod(probe_, &DatabaseProbe::Stop, Qt::QueuedConnection);
    }
    // This is emitted on every refresh, whether or not the counts changed.
    emit WaitingChanged();
}

} // namespace fuelmon
