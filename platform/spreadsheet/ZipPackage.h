#pragma once
// Reading the parts of a zip package (OOXML) with libzip, and the OOXML bits shared by
// the .xlsx reader and the one-record rewrite. Internal to the spreadsheet library.

#include "platform/spreadsheet/SheetTypes.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

struct zip;
struct zip_file;

namespace tabulon::spreadsheet::ooxml {

class ZipPackage {
public:
    ZipPackage();
    ~ZipPackage();
    SheetError open(const QString &path);
    bool contains(const QString &part) const;
    // The part's bytes; false when missing or unreadable.
    bool read(const QString &part, QByteArray &out) const;
    // Reads the part in chunks: `consume` gets each chunk, returns false to stop.
    bool readChunks(const QString &part, const std::function<bool(const QByteArray &)> &consume) const;
    struct zip *handle() const { return m_zip; }

    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

private:
    struct zip *m_zip = nullptr;
};

// One part read in chunks on request (the reader asks for the next chunk).
class ZipPartReader {
public:
    ZipPartReader(const ZipPackage &pkg, const QString &part);
    ~ZipPartReader();
    bool isOpen() const { return m_file != nullptr; }
    // The next chunk; an empty chunk at the end. False when the part cannot be read.
    bool read(QByteArray &chunk);
    qint64 size() const { return m_size; } // uncompressed; 0 when not known
    qint64 done() const { return m_done; }

    ZipPartReader(const ZipPartReader &) = delete;
    ZipPartReader &operator=(const ZipPartReader &) = delete;

private:
    struct zip_file *m_file = nullptr;
    qint64 m_size = 0;
    qint64 m_done = 0;
};

struct SheetRef {
    QString name;
    QString part; // the sheet's part name in the package, e.g. "xl/worksheets/sheet1.xml"
    QString sheetId;
};

struct WorkbookInfo {
    QString workbookPart;         // e.g. "xl/workbook.xml"
    QList<SheetRef> sheets;       // in workbook order (worksheets and other sheet kinds)
    QString sharedStringsPart;    // empty when none
    QString stylesPart;           // empty when none
    QString calcChainPart;        // empty when none
    QString workbookRelsPart;     // e.g. "xl/_rels/workbook.xml.rels"
    bool date1904 = false;
};

// Reads the package relationships, the workbook and its relationships.
SheetError readWorkbookInfo(const ZipPackage &pkg, const QString &path, WorkbookInfo &info);

// The relationships part of a part: "xl/workbook.xml" → "xl/_rels/workbook.xml.rels".
QString relsPartOf(const QString &part);

// Resolves a relationship target against the folder of the part that holds it.
QString resolveTarget(const QString &sourcePart, const QString &target);

// Decodes OOXML's _xHHHH_ escapes in strings.
QString decodeOoxmlEscapes(const QString &s);

} // namespace tabulon::spreadsheet::ooxml
