#pragma once
// Reading and writing report templates as .fr3 files (XML, see docs/report-format.md).

#include "platform/report/ReportTemplate.h"

#include <QByteArray>
#include <QString>

namespace tabulon::report {

// Parses template XML. On failure returns false and sets *error to a message that names
// the line and column of the fault.
bool parseReportTemplate(const QByteArray &xml, ReportTemplate *report, QString *error);
QByteArray serializeReportTemplate(const ReportTemplate &report);

// File forms; the error texts name the file.
bool loadReportTemplate(const QString &path, ReportTemplate *report, QString *error);
bool saveReportTemplate(const ReportTemplate &report, const QString &path, QString *error);

} // namespace tabulon::report
