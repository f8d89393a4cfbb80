/*
 * Checks from its own thread whether the database answers. It uses a private connection copied
 * from the program's connection and reports each result through Answered. Start creates the
 * repeating timer that drives Check. Finish stops it and unregisters the connection.
 */
#include "fuelmon/journal/DatabaseProbe.h"

#include "db/ConnectionCheck.h"
#include "db/DbError.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>

namespace fuelmon {

namespace {
// A counter shared by every probe in the process, so each probe gets a distinct connection name.
QAtomicInt probeNumber;
}

// fetchAndAddRelaxed returns the previous value, so the first probe on "main" uses "main#probe1"
// and the second uses "main#probe2".
DatabaseProbe::DatabaseProbe(const QString& mainConnection)
    : main_(mainConnection)
    , own_(mainConnection + QStringLiteral("#probe%1").arg(probeNumber.fetchAndAddRelaxed(1) + 1))
{
}

DatabaseProbe::~DatabaseProbe() = default;

void DatabaseProbe::Start(int intervalMs)
{
    // The timer is created on the first Start, so it belongs to the thread that Start runs on.
    // Later calls only change the interval and start it if it is stopped.
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &DatabaseProbe::Check);
    }
    timer_->setInterval(intervalMs);
    if (!timer_->isActive())
        timer_->start();
}

void DatabaseProbe::Stop()
{
    if (timer_)
        timer_->stop();
}

void DatabaseProbe::Check()
{
    if (!QSqlDatabase::contains(own_)) {
        // The settings of the program's connection, taken on this thread.
        QSqlDatabase::cloneDatabase(main_, own_);
    }
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::database(own_, false);
        if (!db.isOpen() && !db.open())
            error = DbError::engineText(db.lastError());
    }
    // If opening failed, the query check is skipped and error keeps the open failure.
    const bool answers = error.isEmpty() && ConnectionCheck::answers(own_, &error);
    if (!answers) {
        // Opened afresh at the next check.
        QSqlDatabase db = QSqlDatabase::database(own_, false);
        db.close();
    }
    emit Answered(answers, error);
}

void DatabaseProbe::Finish()
{
    Stop();
    if (QSqlDatabase::contains(own_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(own_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(own_);
    }
}

} // namespace fuelmon
