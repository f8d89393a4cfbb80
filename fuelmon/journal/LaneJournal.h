#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace fuelmon {

// One loading as the lane console took it, kept until the database holds it.
struct JournalEntry {
    qint64 id = 0;          // its place in the journal: loadings go to the database in this order
    QString key;            // made when the loading was taken; stored with its record
    int lane = 0;
    QString customer;
    QString product;
    QString weight;         // the lane reading, as the meter gave it
    QString mode;
    QString direction;
    QString operatorName;
    QString remark;
    QDateTime takenAt;
    QString reason;         // why the database last refused it; empty while it only waits
};

// The local journal of the lane console: an SQLite file beside the user's
// settings that holds every loading taken and not yet stored in the database.
// A loading is written to it, with a synchronous commit, before the console
// shows it anywhere, and leaves it only once the database has committed it.
// Every failure throws DbError.
class LaneJournal {
public:
    static QString FileName();   // "LaneJournal.db"
    // The journal of a program directory: beside the settings files.
    static QString PathFor(const QString& appDir);
    // A new key for a loading (unique, 32 hexadecimal characters).
    static QString NewKey();

    explicit LaneJournal(const QString& path);   // opens or creates the file
    ~LaneJournal();
    LaneJournal(const LaneJournal&) = delete;
    LaneJournal& operator=(const LaneJournal&) = delete;

    QString Path() const { return path_; }

    // Keeps the loading; returns once it is on the disk. Sets entry.id.
    void Append(JournalEntry& entry);
    // The loadings kept, oldest first.
    QList<JournalEntry> Entries() const;
    void Remove(qint64 id);
    void SetReason(qint64 id, const QString& reason);

    int Count() const;
    QMap<int, int> CountByLane() const;

private:
    QString path_;
    QString connection_;
};

} // namespace fuelmon
