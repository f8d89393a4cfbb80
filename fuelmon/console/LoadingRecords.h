#pragma once

#include "db/Query.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class SqlDialect;

namespace fuelmon {

// One loading as the console stores it in 付油记录.
struct Loading {
    QString customer;
    QString product;
    QVariant weight;      // as the engine stores a Float
    QString mode;
    QString lane;         // "<n>#"
    QString direction;
    QString operatorName;
    QVariant time;        // as the engine stores a DateTime
    QString remark;
};

// What a lookup of a typed code found: how many words, and the word when there is one.
struct LookupResult {
    int rows = 0;
    QString onlyName;
};

// The lane console's statements: the loadings table, its lookups and the
// word lists of its choice boxes. Every failure throws DbError.
class LoadingRecords {
public:
    explicit LoadingRecords(const QString& connection);

    // The newest 10000 loadings, highest 编号 first, as the engine takes it.
    static QString newestStatement(const SqlDialect& dialect);

    // Stores one loading.
    void insert(const Loading& loading);
    // Runs a lookup statement (LookupStatement) and counts the words it finds.
    LookupResult lookup(const QString& statement, const QString& nameColumn);
    // Every value of a column of a word list ("Select  *  from  Bd_客户名称"), in the engine's order.
    QStringList wordList(const QString& statement, const QString& column);

private:
    QString m_connection;
    Query ADOQuery1;   // lookups and inserts
};

} // namespace fuelmon
