// Renders the help document's HTML source into a PDF: MakeHelpPdf <source.html> <output.pdf>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv)
{
    // Fonts and text layout need a GUI application, so a core application would not do here.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source.html> <output.pdf>\n", argv[0]);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument doc;
    // The font is asked for by family name; Qt substitutes another when it is not installed.
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(11);
    doc.setDefaultFont(font);
    // The source is decoded as UTF-8, whatever charset it declares.
    doc.setHtml(QString::fromUtf8(source.readAll()));

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    pdf.setTitle(QStringLiteral("帮助文件"));
    pdf.setCreator(QStringLiteral("Tabulon"));
    doc.print(&pdf);
    // print returns nothing, so success is judged by the output file existing afterwards.
    return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
