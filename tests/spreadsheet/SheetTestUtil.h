/*
 * Builds one fixed six-column, four-row sample table and the text each spreadsheet format is
 * expected to show for it, plus two small file helpers for the tests. sampleTable joins
 * sampleColumns with sampleRows, and sampleReadBack is derived from sampleShown by changing only
 * the Float column. The columns, rows and shown strings line up by position, so a change to one
 * must be made to all of them.
 */
#pragma once
// Helpers shared by the spreadsheet tests.

#include "platform/spreadsheet/SheetTypes.h"

#include <QDateTime>
#include <QFile>
#include <QString>

namespace sheettest {

using namespace tabulon::spreadsheet;

inline QList<ExportColumn> sampleColumns()
{
    return {
        {QStringLiteral("编号"), ColumnKind::Integer},
        {QStringLiteral("客户名称"), ColumnKind::Text},
        {QStringLiteral("数量"), ColumnKind::Float},
        {QStringLiteral("创建日期"), ColumnKind::DateTime},
        {QStringLiteral("有效"), ColumnKind::Boolean},
        {QStringLiteral("编码"), ColumnKind::Text},
    };
}

inline QList<QVariantList> sampleRows()
{
    // The rows cover double quotes, commas, markup, entities, braces, a backslash, leading zeros,
    // non-Latin text and the date 1900-01-01. Row 3 leaves DateTime and Boolean as null QVariants,
    // and these show as empty strings.
    return {
        {1, QStringLiteral("中国石化"), 3.14, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), true, QStringLiteral("0805")},
        {2, QStringLiteral("He said \"hi\", ok"), 12.0, QDateTime(QDate(1900, 1, 1), QTime(0, 0)), false,
         QStringLiteral("a,b")},
        {3, QStringLiteral("<b>&amp;</b> {x}\\y"), -2.5, QVariant(), QVariant(), QStringLiteral("00123")},
        {1234567, QStringLiteral("柴油 0#"), 0.0, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), true,
         QStringLiteral("가나 é")},
    };
}

// What every format shows for the sample (titles then rows).
inline QList<QStringList> sampleShown()
{
    // Row 0 holds the titles. Floats show with two decimals (12.0 becomes "12.00"), booleans show
    // as "True"/"False", and date-times show as "yyyy-MM-dd HH:mm:ss".
    return {
        {QStringLiteral("编号"), QStringLiteral("客户名称"), QStringLiteral("数量"), QStringLiteral("创建日期"),
         QStringLiteral("有效"), QStringLiteral("编码")},
        {QStringLiteral("1"), QStringLiteral("中国石化"), QStringLiteral("3.14"), QStringLiteral("2024-05-06 07:08:09"),
         QStringLiteral("True"), QStringLiteral("0805")},
        {QStringLiteral("2"), QStringLiteral("He said \"hi\", ok"), QStringLiteral("12.00"),
         QStringLiteral("1900-01-01 00:00:00"), QStringLiteral("False"), QStringLiteral("a,b")},
        {QStringLiteral("3"), QStringLiteral("<b>&amp;</b> {x}\\y"), QStringLiteral("-2.50"), QString(), QString(),
         QStringLiteral("00123")},
        {QStringLiteral("1234567"), QStringLiteral("柴油 0#"), QStringLiteral("0.00"),
         QStringLiteral("1999-12-31 23:59:59"), QStringLiteral("True"), QStringLiteral("가나 é")},
    };
}

// What a workbook reader gives back for the sample: numbers in General format.
inline QList<QStringList> sampleReadBack()
{
    // Index 0 is the titles row, so rows[2][2] is the Float of the second sample row: "12.00"
    // reads back as "12". "3.14" in rows[1] is already in General form and is left as it is.
    QList<QStringList> rows = sampleShown();
    rows[2][2] = QStringLiteral("12");
    rows[3][2] = QStringLiteral("-2.5");
    rows[4][2] = QStringLiteral("0");
    return rows;
}

inline ExportTable sampleTable()
{
    ExportTable t;
    t.columns = sampleColumns();
    t.rows = rowsFromList(sampleRows());
    return t;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that can't be opened gives an empty array, so it can't be told apart from an empty
    // file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // An open failure is silently ignored; callers find out only through later checks on the
    // file's content.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace sheettest
