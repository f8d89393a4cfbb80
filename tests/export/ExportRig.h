#pragma once
// Helpers of the export, import and summary tests: the record editor on the
// delivered table 销售记录, the delivered workbook, and files read back.

#include "platform/spreadsheet/ExportWriters.h"

#include <QList>
#include <QString>
#include <QStringList>

class AppFixture;
class TTabulonFrm;

namespace ExportRig {

// Opens the record editor on Bd_<name> as the menu does, built at once; forgets
// the messages recorded so far.
TTabulonFrm* openEditor(AppFixture& app, const QString& name = QStringLiteral("销售记录"));
void closeEditor(AppFixture& app);

// Puts the delivered blank workbook into AppDir/files.
void installTemplate(AppFixture& app);

// Adds n rows to Bd_销售记录 (customer "客户<i>"), newer than the delivered ones.
void addSales(AppFixture& app, int n);

// The titles and cells the grid shows for its fetched rows.
QList<QStringList> gridTexts(const TTabulonFrm* editor);

// A file of any export format read back by a reader independent of its writer:
// the BIFF8 reader for .xls, zip + XML for .xlsx, the CSV parser, Qt's HTML reader,
// an RTF cell scan and a tab split. Titles first.
QList<QStringList> readBack(const QString& path, tabulon::spreadsheet::ExportFormat format);

QByteArray fileBytes(const QString& path);

} // namespace ExportRig
