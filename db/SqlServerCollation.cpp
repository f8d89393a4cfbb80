/*
 * Checks whether the SQL Server database behind a connection can hold Chinese text. One query
 * reads the database's collation and that collation's code page. When the code page is neither 936
 * nor 65001, it builds a message naming the collation to use.
 */
#include "SqlServerCollation.h"

#include "DbError.h"
#include "Query.h"

namespace SqlServerCollation {

QString recommended()
{
    return QStringLiteral("Chinese_PRC_CI_AS");
}

QString statement()
{
    return QStringLiteral("select  convert(nvarchar(128), databasepropertyex(db_name(), 'Collation'))  as  Collation,"
                          "  convert(int, collationproperty(convert(nvarchar(128),"
                          " databasepropertyex(db_name(), 'Collation')), 'CodePage'))  as  CodePage");
}

bool holdsChinese(int codePage)
{
    return codePage == 936 || codePage == 65001;
}

QString check(const QString& connection, const QString& database)
{
    Query q(connection);
    q.setSql(statement());
    try {
        q.open();
    } catch (const DbError& e) {
        // A failed query is reported with the server's message rather than as an unsuitable
        // collation.
        return QStringLiteral("无法读取数据库 %1 的排序规则：%2").arg(database, e.message());
    }
    // An empty result gives code page 0, which fails the check, and the message then shows the
    // collation as 未知.
    const QString collation = q.isEmpty() ? QString() : q.text(QStringLiteral("Collation"));
    const int codePage = q.isEmpty() ? 0 : q.value(QStringLiteral("CodePage")).toInt();
    if (holdsChinese(codePage))
        return {};
    return QStringLiteral("数据库 %1 的排序规则是 %2（代码页 %3），不能保存中文，表格名称和数据中的汉字会变成“?”。"
                          "请使用排序规则为 %4 的数据库（例如在服务器上用 CREATE DATABASE %1 COLLATE %4 建立），"
                          "再重新配置数据库连接。")
        .arg(database, collation.isEmpty() ? QStringLiteral("未知") : collation, QString::number(codePage), recommended());
}

} // namespace SqlServerCollation
