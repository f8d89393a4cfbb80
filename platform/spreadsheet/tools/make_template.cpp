// Writes the delivered blank workbook: make_template <path of 工作表.xls>
#include "platform/spreadsheet/TemplateWorkbook.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly one argument, the output path, is expected; otherwise usage goes to stderr with exit
    // code 2.
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: make_template <output.xls>\n";
        return 2;
    }
    const auto e = tabulon::spreadsheet::writeBlankTemplate(args.at(1));
    // A set error means failure: its message is printed and the exit code is 1.
    if (e) {
        QTextStream(stderr) << e.message << '\n';
        return 1;
    }
    return 0;
}
