#pragma once
// Shared pieces of the report tests: a known data set, a list layout over it and a PDF reader.

#include "platform/report/ReportTemplate.h"

#include <QStandardItemModel>
#include <QStringList>

#include <memory>

namespace reporttest {

// Rows i = 1..rows: 编号 i, 类别 one of 甲组..癸组 (50 rows each, in order), 客户 "客户0001",
// 数量 i * 1.5.
std::unique_ptr<QStandardItemModel> makeLoadingModel(int rows);
QString groupOfRow(int i);
double quantityOfRow(int i);

// A4 portrait, 10 mm margins; page header 20 mm + column header 7 mm leave 240 mm above
// the 10 mm page footer: forty 6 mm slots per page for detail, group and summary bands.
tabulon::report::ReportTemplate makeListTemplate(bool grouped);

// The text of each page of a PDF, through pdftotext -layout.
QStringList pdfPages(const QString &pdfPath);

} // namespace reporttest
