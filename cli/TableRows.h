#pragma once

#include "db/FieldDef.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class SqlDialect;

// A table as the command line reads it: the columns the record editor shows
// (编号 and the visible fields) and the statement of its rows, newest first,
// narrowed by a Like on one of those columns and a range of 创建日期.
struct TableRows {
    QString caption;                     // 客户名称
    QString table;                       // Bd_客户名称
    QStringList columns;                 // 编号, then the visible fields in order
    QHash<QString, FieldType> types;     // by column name
    QString statement;

    // Reads the visible fields of the table's definitions; throws DbError when
    // the table is unknown or its names cannot be used.
    static TableRows read(const QString& connection, const SqlDialect& dialect, const QString& caption);

    // Sets the statement. A value without % or _ is looked for anywhere in the
    // column (as the filter bar's 约等于). Returns the reason a column or the
    // range cannot be used, or an empty text.
    QString select(const SqlDialect& dialect, const QString& likeField, const QString& likeValue,
                   const QDateTime& from, const QDateTime& to);
};
