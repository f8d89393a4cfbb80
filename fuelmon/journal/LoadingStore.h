#pragma once

#include "fuelmon/journal/LaneJournal.h"

#include <QString>

class SqlDialect;

namespace fuelmon {

// What became of one attempt to store a loading.
struct StoreOutcome {
    enum Result {
        Stored,         // committed now
        AlreadyStored,  // its key was there: an earlier attempt was committed and its answer lost
        Refused,        // the database answered and would not take it (reason)
        Unreachable,    // the database did not answer (reason)
    };
    Result result = Unreachable;
    QString reason;
    bool InDatabase() const { return result == Stored || result == AlreadyStored; }
};

// Stores journal loadings in 付油记录, each exactly once: the loading's key
// goes into the system table of stored keys (Bd_6付油记录键, key unique) in
// the same transaction as its record, and a key that is already there means
// the loading is stored. The table 付油记录 itself stays as the system
// defines it. Never throws: every failure is an outcome.
class LoadingStore {
public:
    LoadingStore(const QString& connection, const SqlDialect& dialect);

    StoreOutcome Store(const JournalEntry& entry);

private:
    StoreOutcome Failed(const QString& reason);

    QString connection_;
    const SqlDialect& dialect_;
    bool keysReady_ = false;
};

} // namespace fuelmon
