#pragma once
// Conversions between spreadsheet cell values and the texts the program shows:
// Excel date serials (1900 and 1904 date systems) and numbers.

#include <QDateTime>
#include <QString>

#include <optional>

namespace tabulon::spreadsheet {

// The Excel serial of a date-time in the 1900 date system (serial 1 = 1900-01-01,
// with Excel's fictitious 1900-02-29 as serial 60, so dates from 1900-03-01 on are
// days since 1899-12-30). std::nullopt before 1900-01-01.
std::optional<double> excelSerialFromDateTime(const QDateTime &dt);

// The same for a date and the seconds since its midnight (no time zone involved).
std::optional<double> excelSerialFromParts(const QDate &date, int seconds);

// "yyyy-MM-dd HH:mm:ss" of a date and the seconds since its midnight.
QString dateTimeText(const QDate &date, int seconds);

// The date-time of an Excel serial. 1900 system: serial 1 = 1900-01-01; serials
// below 60 are days since 1899-12-31; serial 60, Excel's non-existent 1900-02-29,
// is taken as 1900-02-28; from 61 on days since 1899-12-30.
// 1904 system: serial 0 = 1904-01-01. The time is rounded to the nearest second.
// std::nullopt for negative or out-of-range serials.
std::optional<QDateTime> dateTimeFromExcelSerial(double serial, bool date1904 = false);

// "yyyy-MM-dd HH:mm:ss" of a serial; for a serial below 1 in a time-only format
// ("HH:mm:ss"). Falls back to the number's text when the serial is no date.
QString excelSerialText(double serial, bool date1904, bool timeOnlyFormat);

// The text of a numeric cell as Excel's General format shows it: an integer-valued
// number without decimals ("12", not "12.0"), otherwise up to 15 significant digits.
QString numberText(double value);

// A number with two decimals as the grid shows Float fields: rounded half away
// from zero on its decimal form (2.675 gives "2.68", not the binary "2.67");
// no minus sign on a result of zero.
QString fixed2Text(double value);
// The same, appended to UTF-8 text (finite values only; false for others).
bool appendFixed2(QByteArray &out, double value);

// Whether a number format code shows dates or times (after removing quoted text,
// escapes and [colour]/[$-locale] brackets, it still has one of y m d h s, or an
// elapsed-time bracket). `timeOnly` is set when it has no year, month or day part.
bool isDateFormatCode(const QString &code, bool *timeOnly = nullptr);

// Whether a built-in number format id (BIFF and OOXML share them) is a date/time format.
bool isBuiltinDateFormat(int numFmtId, bool *timeOnly = nullptr);

} // namespace tabulon::spreadsheet
