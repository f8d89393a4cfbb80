#include "fuelmon/journal/LoadingStore.h"

#include "db/ConnectionCheck.h"
#include "db/DbError.h"
#include "db/InputConversion.h"
#include "db/Query.h"
#include "db/SqlDialect.h"
#include "fuelmon/console/LoadingRecords.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QSqlDatabase>

namespace fuelmon {

namespace {

QString KeysTable()
{
    return QStringLiteral("Bd_") + DeliveredDatabase::loadingKeysTable();
}

// 管道号: the lane number followed by "#".
QString LaneLabelOf(int lane)
{
    return QString::number(lane) + QLatin1Char('#');
}

} // namespace

LoadingStore::LoadingStore(const QString& connection, const SqlDialect& dialect)
    : connection_(connection)
    , dialect_(dialect)
{
}

StoreOutcome LoadingStore::Failed(const QString& reason)
{
    // The database that answered refused the loading; one that does not answer was not reached.
    if (ConnectionCheck::answers(connection_))
        return {StoreOutcome::Refused, reason};
    return {StoreOutcome::Unreachable, reason};
}

StoreOutcome LoadingStore::Store(const JournalEntry& e)
{
    const InputValue weight = dialect_.convertInput(FieldType::Float, e.weight);
    const InputValue time =
        dialect_.convertInput(FieldType::DateTime, InputConversion::canonicalDateTime(e.takenAt));
    if (!weight.ok || !time.ok)
        return {StoreOutcome::Refused, !weight.ok ? weight.error : time.error};

    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    try {
        if (!keysReady_) {
            DeliveredDatabase::ensureLoadingKeys(connection_, dialect_);
            keysReady_ = true;
        }
    } catch (const DbError& err) {
        return Failed(err.message());
    }
    if (!db.transaction())
        return Failed(DbError::engineText(db.lastError()));
    // Made before the transaction's statements, so that they end after its rollback.
    Query seen(connection_);
    Query key(connection_);
    LoadingRecords records(connection_);
    try {
        seen.setSql(QStringLiteral("select  count(*)  from  ") + KeysTable() + QStringLiteral("  where  键=:A"));
        seen.setParam(QStringLiteral("A"), e.key);
        seen.open();
        if (seen.value(0).toInt() > 0) {
            db.rollback();
            return {StoreOutcome::AlreadyStored, {}};
        }
        // The key first: a second attempt running at the same time waits for
        // this one here and then fails on the unique key, never storing twice.
        key.setSql(QStringLiteral("insert  into  ") + KeysTable() + QStringLiteral("  (键,管道号,时间) values (:A,:B,:C)"));
        key.setParam(QStringLiteral("A"), e.key);
        key.setParam(QStringLiteral("B"), LaneLabelOf(e.lane));
        key.setParam(QStringLiteral("C"), time.value);
        key.execSql();
        records.insert({e.customer, e.product, weight.value, e.mode, LaneLabelOf(e.lane),
                       e.direction, e.operatorName, time.value, e.remark});
        if (!db.commit())
            throw DbError(DbError::engineText(db.lastError()));
    } catch (const DbError& err) {
        db.rollback();
        return Failed(err.message());
    }
    return {StoreOutcome::Stored, {}};
}

} // namespace fuelmon
