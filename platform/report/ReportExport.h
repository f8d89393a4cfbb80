#pragma once
// Writing a prepared report to files: PDF, PNG pages, HTML and CSV.

#include "platform/report/PreparedReport.h"

#include <QStringList>

namespace tabulon::report {

bool exportReportPdf(const PreparedReport &report, const QString &path, QString *error,
                     int dpi = 300);

// One PNG per page. A one-page report is written to path itself; longer ones to
// <path without .png>_1.png, _2.png, ... The written files are listed in *written.
bool exportReportPng(const PreparedReport &report, const QString &path, QStringList *written,
                     QString *error, int dpi = 150);

// One HTML document: each page a box of the paper's size, each item placed in millimetres.
bool exportReportHtml(const PreparedReport &report, const QString &path, QString *error);

// One line per band instance holding the texts of its items from left to right, fields
// separated by separator and quoted where needed; an empty line between pages.
bool exportReportCsv(const PreparedReport &report, const QString &path, QString *error,
                     QChar separator = QLatin1Char(';'));

} // namespace tabulon::report
