/*
 * Runs the console's statements on one connection: storing a loading, counting a lookup's matches
 * and reading a word list. Insert and lookup share the member query ADOQuery1. Each closes and
 * clears it before use and closes it again on exit through Closing, so no earlier statement or
 * parameter carries over. Word lists use a fresh query on the same connection for each call.
 */
#include "LoadingRecords.h"

#include "db/SqlDialect.h"

namespace fuelmon {

namespace {

const QString InsertStatement = QStringLiteral(
    "insert into  Bd_付油记录  (客户名称,品名,重量,模式,管道号,进出货,操作员,时间,备注) values  "
    "(:A,:B,:C,:D,:E,:F,:G,:H,:I)");

// Two lines joined by Query::joinLines and passed through the dialect's selectTop, so the dialect
// can adapt the Top clause.
const QStringList RecordsStatement = {QStringLiteral("Select  Top  10000  *  from  Bd_付油记录"),
                                      QStringLiteral("order  by  编号  Desc")};

// Closes the query however the statement ends.
struct Closing {
    // The destructor runs both on a normal return and when execSql or open throws, so the query is
    // closed after a failure too.
    Query& q;
    ~Closing() { q.close(); }
};

} // namespace

LoadingRecords::LoadingRecords(const QString& connection) : m_connection(connection), ADOQuery1(connection) {}

QString LoadingRecords::newestStatement(const SqlDialect& dialect)
{
    return dialect.selectTop(Query::joinLines(RecordsStatement));
}

void LoadingRecords::insert(const Loading& l)
{
    Closing closing{ADOQuery1};
    ADOQuery1.close();
    // Parameters left from an earlier insert or lookup are cleared before the new statement is
    // set.
    ADOQuery1.clearParams();
    ADOQuery1.setSql(InsertStatement);
    ADOQuery1.setParam(QStringLiteral("A"), l.customer);
    ADOQuery1.setParam(QStringLiteral("B"), l.product);
    ADOQuery1.setParam(QStringLiteral("C"), l.weight);
    ADOQuery1.setParam(QStringLiteral("D"), l.mode);
    ADOQuery1.setParam(QStringLiteral("E"), l.lane);
    ADOQuery1.setParam(QStringLiteral("F"), l.direction);
    ADOQuery1.setParam(QStringLiteral("G"), l.operatorName);
    ADOQuery1.setParam(QStringLiteral("H"), l.time);
    ADOQuery1.setParam(QStringLiteral("I"), l.remark);
    ADOQuery1.execSql();
}

LookupResult LoadingRecords::lookup(const QString& statement, const QString& nameColumn)
{
    Closing closing{ADOQuery1};
    ADOQuery1.close();
    ADOQuery1.clearParams();
    ADOQuery1.setSql(statement);
    ADOQuery1.open();
    LookupResult r;
    r.rows = ADOQuery1.recordCount();
    // Only a single match fills onlyName. With zero or several matches it stays empty, and the
    // caller decides from the count.
    if (r.rows == 1)
        r.onlyName = ADOQuery1.text(nameColumn);
    return r;
}

QStringList LoadingRecords::wordList(const QString& statement, const QString& column)
{
    // A separate query, so ADOQuery1 is left untouched.
    Query PublicDataSet(m_connection);
    PublicDataSet.setSql(statement);
    PublicDataSet.open();
    QStringList items;
    for (PublicDataSet.first(); !PublicDataSet.eof(); PublicDataSet.next())
        items << PublicDataSet.text(column);
    return items;
}

} // namespace fuelmon
