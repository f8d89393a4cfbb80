#pragma once

#include <QString>
#include <QStringList>

// Prints one sheet of a workbook with the desktop's spreadsheet program.
class SheetPrinter {
public:
    enum class Outcome { Printed, NoProgram, NoPrinter, Failed };
    struct Result {
        Outcome outcome = Outcome::Printed;
        QString message;   // why it was not printed, for the user
    };

    virtual ~SheetPrinter() = default;
    // Prints the sheet (0-based) on the default printer.
    virtual Result printSheet(const QString& workbook, int sheetIndex) = 0;

    // The process-wide printer; tests install one of their own.
    static SheetPrinter& instance();
    static void setInstance(SheetPrinter* printer);   // nullptr restores LibreOffice
};

// LibreOffice run headless on a copy of the workbook in which only the sheet
// is visible, while a progress window shows that it works.
class OfficeSheetPrinter : public SheetPrinter {
public:
    Result printSheet(const QString& workbook, int sheetIndex) override;

    // The spreadsheet program on PATH ("soffice" or "libreoffice"), or empty.
    static QString program();
    // The arguments that print a file on a printer (empty name: the default one).
    static QStringList printArguments(const QString& file, const QString& printer);
};
