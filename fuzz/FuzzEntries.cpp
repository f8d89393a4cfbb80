/*
 * Each entry point turns a raw fuzz input into what its reader takes, usually a file in a
 * per-process temporary folder. It reads that input through and aborts when the reader breaks one
 * of the rules checked below. The xlsx entry packs split-up XML parts into a zip so that mutations
 * reach the XML. The settings and report entries also check that what they write reads back.
 * targets() names each entry for FuzzMain and for the regression test's seed folders.
 */
#include "fuzz/FuzzEntries.h"

#include "db/ParaFile.h"
#include "platform/IniFile.h"
#include "platform/report/ReportTemplateIo.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/spreadsheet/SheetStream.h"
#include "platform/spreadsheet/XlsReader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace tabulon::fuzz {

namespace {

using namespace tabulon::spreadsheet;

QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A file of this run's own folder holding the input.
QString inputFile(const QString &name, const QByteArray &bytes)
{
    // One folder serves the whole process; a fixed name per kind means each input replaces the
    // previous file of that kind.
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

// Reads every row; a stream never yields a row twice or out of order.
void drain(std::unique_ptr<SheetStream> s)
{
    // A null stream is a refused input, which is allowed.
    if (!s)
        return;
    SheetRow row;
    qint64 last = 0;
    while (s->next(row)) {
        // Row numbers must rise strictly from above 0: rows 1, 2, 2 abort at the second 2, as does
        // a row with no cells.
        if (row.number <= last || row.cells.isEmpty())
            std::abort();
        last = row.number;
        const ReadProgress p = s->progress();
        // A total of 0 or less means unknown and is not compared.
        if (p.done < 0 || (p.total > 0 && p.done > p.total))
            std::abort();
    }
}

} // namespace

void readXls(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    SheetError error;
    // Input starting with the OLE2 signature goes through the file reader and sheetNames; anything
    // else is read as Workbook stream bytes.
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        const QString path = inputFile(QStringLiteral("input.xls"), bytes);
        drain(openXlsStream(path, error));
        QStringList names;
        sheetNames(path, names);
    } else {
        drain(openXlsBytes(bytes, error));
    }
}

void readXlsx(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    SheetError error;
    if (bytes.startsWith("PK\x03\x04")) {
        drain(openXlsxStream(inputFile(QStringLiteral("input.xlsx"), bytes), error));
        return;
    }
    QList<QByteArray> parts;
    const QByteArray separator(kPartSeparator);
    // Splits at every separator: "a" + kPartSeparator + "b" gives "a" and "b". No separator gives
    // one part, and a trailing separator gives an empty last part.
    for (qsizetype from = 0;;) {
        const qsizetype at = bytes.indexOf(separator, from);
        parts.append(bytes.mid(from, at < 0 ? -1 : at - from));
        if (at < 0)
            break;
        from = at + separator.size();
    }
    static const char *const names[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                        "xl/sharedStrings.xml", "xl/styles.xml"};
    // Used only to get a path in the folder; the empty file is removed so zip_open creates the
    // archive anew.
    const QString path = inputFile(QStringLiteral("parts.xlsx"), QByteArray());
    QFile::remove(path);
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        std::abort();
    // Parts past the fifth are ignored; with fewer parts the later names are absent from the zip.
    for (qsizetype i = 0; i < parts.size() && i < 5; ++i) {
        // With freep 0, libzip neither copies nor frees the buffer and reads it at zip_close, so
        // parts must outlive that call.
        zip_source_t *src = zip_source_buffer(za, parts.at(i).constData(), zip_uint64_t(parts.at(i).size()), 0);
        if (!src || zip_file_add(za, names[i], src, ZIP_FL_OVERWRITE) < 0)
            std::abort();
    }
    if (zip_close(za) < 0) {
        zip_discard(za);
        std::abort();
    }
    drain(openXlsxStream(path, error));
}

void readCsv(const std::uint8_t *data, std::size_t size)
{
    SheetError error;
    drain(openCsvStream(inputFile(QStringLiteral("input.csv"), bytesOf(data, size)), error));
}

void readSettings(const std::uint8_t *data, std::size_t size)
{
    const QString path = inputFile(QStringLiteral("Option.ini"), bytesOf(data, size));
    IniFile ini(path);
    for (const QString &section : ini.sections())
        for (const QString &key : ini.keys(section)) {
            // Every key is read as each type; the results are ignored, and only crashes count.
            ini.readString(section, key);
            ini.readInteger(section, key, 0);
            ini.readFloat(section, key, 0);
            ini.readDateTime(section, key, QDateTime());
            ini.readTime(section, key, QTime());
        }
    ini.writeString(QStringLiteral("Formnum"), QStringLiteral("Num"), QStringLiteral("300"));
    if (!ini.flush())
        std::abort();
    // What was written reads back.
    IniFile again(path);
    // Section and key are asked for in lower case, so this also checks case-blind lookup.
    if (again.readString(QStringLiteral("formnum"), QStringLiteral("num")) != QStringLiteral("300"))
        std::abort();
}

void readReport(const std::uint8_t *data, std::size_t size)
{
    report::ReportTemplate t;
    QString error;
    if (!report::parseReportTemplate(bytesOf(data, size), &t, &error))
        return;
    // A template that was read is written and read again as the same template.
    report::ReportTemplate again;
    // Only that the written form parses again is checked.
    if (!report::parseReportTemplate(report::serializeReportTemplate(t), &again, &error)) {
        std::fprintf(stderr, "written template not read back: %s\n", qPrintable(error));
        std::abort();
    }
}

void readPara(const std::uint8_t *data, std::size_t size)
{
    ParaFile::read(inputFile(QStringLiteral("Para.wdv"), bytesOf(data, size)), QStringLiteral("fuzz"));
}

const std::vector<Target> &targets()
{
    static const std::vector<Target> all{{"xls", readXls},           {"xlsx", readXlsx},     {"csv", readCsv},
                                         {"settings", readSettings}, {"report", readReport}, {"para", readPara}};
    return all;
}

} // namespace tabulon::fuzz
