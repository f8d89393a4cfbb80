#pragma once

#include <QList>
#include <QString>

class SqlDialect;

// The record editor's own statements: its field definitions and its rows.
namespace EditorStatement {

struct VisibleField {
    QString name;
    QString type;           // as defined ("VarChar", "Int", ...)
    bool chineseInput = false;
    bool allowNull = true;  // 允许为空
    QString width;          // 字段宽度, as defined
};

// The visible fields of a definition table in the order of their 编号. A
// field name that is not a plain identifier is refused (throws DbError).
QList<VisibleField> readVisibleFields(const QString& connection, const QString& defTable);

// The newest `recentCount` rows of the table, newest first, as the engine
// takes it. recentCount comes from Option.ini: anything but a whole number
// is refused (throws DbError).
QString newestRows(const SqlDialect& dialect, const QString& columnList, const QString& table,
                   const QString& recentCount);
// The one row of the table whose 编号 is key, as the engine takes it.
QString oneRow(const SqlDialect& dialect, const QString& table, qlonglong key);
// Every row of the table, newest first.
QString allRows(const QString& columnList, const QString& table);

} // namespace EditorStatement
