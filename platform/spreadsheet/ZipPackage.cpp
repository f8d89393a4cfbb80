/*
 * Opens an .xlsx package read-only through libzip, reads its parts whole or in 64 KiB chunks, and
 * finds the workbook. The package relationships point to the workbook part, the workbook's own
 * relationships map ids to the sheet, shared strings, styles and calc chain parts, and the
 * workbook XML lists the sheets in order. ZipPackage owns the archive and must be opened before
 * any read. ZipPartReader borrows that handle, so the package has to outlive it. resolveTarget
 * turns relationship targets into part names, and relsPartOf names the relationships part of any
 * part.
 */
#include "platform/spreadsheet/ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>

namespace tabulon::spreadsheet::ooxml {

ZipPackage::ZipPackage() = default;

// Discards rather than closes, since the archive is opened read-only and nothing is written back.
ZipPackage::~ZipPackage()
{
    if (m_zip)
        zip_discard(m_zip);
}

SheetError ZipPackage::open(const QString &path)
{
    if (!QFileInfo::exists(path))
        return SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(path));
    int err = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!m_zip) {
        // Open and read errors mean the file could not be reached and count as not found. Any
        // other libzip error, such as a file that is not a zip archive, means it is not a
        // workbook.
        if (err == ZIP_ER_OPEN || err == ZIP_ER_READ)
            return SheetError::make(SheetError::NotFound, QStringLiteral("无法打开文件“%1”").arg(path));
        return SheetError::make(SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(path));
    }
    return {};
}

bool ZipPackage::contains(const QString &part) const
{
    return m_zip && zip_name_locate(m_zip, part.toUtf8().constData(), 0) >= 0;
}

bool ZipPackage::readChunks(const QString &part, const std::function<bool(const QByteArray &)> &consume) const
{
    if (!m_zip)
        return false;
    zip_file_t *f = zip_fopen(m_zip, part.toUtf8().constData(), 0);
    if (!f)
        return false;
    // One 64 KiB buffer is reused for every read. Each chunk handed to consume is a copy, so
    // consume may keep it.
    QByteArray buf(1 << 16, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf.data(), zip_uint64_t(buf.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Zero bytes marks the end of the part. A consume that returns false stops early but still
        // counts as success; only a read error makes the result false.
        if (!consume(QByteArray(buf.constData(), qsizetype(n))))
            break;
    }
    zip_fclose(f);
    return ok;
}

ZipPartReader::ZipPartReader(const ZipPackage &pkg, const QString &part)
{
    if (!pkg.handle())
        return;
    const QByteArray name = part.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is only what the archive's directory records. It is capped at 2^62 to fit qint64
    // and stays 0 when unknown.
    if (zip_stat(pkg.handle(), name.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        m_size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 62));
    // When the part is missing this leaves m_file null, so isOpen() is false and read() fails.
    m_file = zip_fopen(pkg.handle(), name.constData(), 0);
}

ZipPartReader::~ZipPartReader()
{
    if (m_file)
        zip_fclose(m_file);
}

bool ZipPartReader::read(QByteArray &chunk)
{
    // Sized for a full 64 KiB read, then shrunk to the bytes actually read. Zero bytes is the end
    // of the part and still returns true. m_done adds up the bytes read, for progress against
    // size().
    chunk.resize(1 << 16);
    if (!m_file)
        return false;
    const zip_int64_t n = zip_fread(m_file, chunk.data(), zip_uint64_t(chunk.size()));
    if (n < 0) {
        chunk.clear();
        return false;
    }
    chunk.resize(qsizetype(n));
    m_done += n;
    return true;
}

bool ZipPackage::read(const QString &part, QByteArray &out) const
{
    // On a failure partway through, out may already hold some of the part's bytes.
    out.clear();
    return readChunks(part, [&out](const QByteArray &chunk) {
        out.append(chunk);
        return true;
    });
}

// Examples: from "xl/workbook.xml", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml"; from
// "xl/worksheets/sheet1.xml", "../media/a.png" gives "xl/media/a.png"; "/xl/styles.xml" gives
// "xl/styles.xml" whatever the source.
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    QString t = target;
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    // A leading slash makes the target relative to the package root, so the source folder is not
    // used.
    if (t.startsWith(QLatin1Char('/'))) {
        t.remove(0, 1);
    } else {
        const int slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            parts = sourcePart.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    for (const QString &seg : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            // A ".." above the root is dropped rather than failing.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(seg);
    }
    return parts.join(QLatin1Char('/'));
}

QString decodeOoxmlEscapes(const QString &s)
{
    // Text without "_x" cannot hold an escape and comes back unchanged.
    if (!s.contains(QLatin1String("_x")))
        return s;
    // Only exactly four hex digits between "_x" and "_" match. For example, "a_x0041_b" becomes
    // "aAb", while "_x41_" stays as written.
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        out += QChar(ushort(m.captured(1).toUInt(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(s).mid(last);
    return out;
}

namespace {

struct Relationship {
    QString id, type, target, mode;
};

QList<Relationship> readRelationships(const ZipPackage &pkg, const QString &relsPart)
{
    QList<Relationship> rels;
    QByteArray data;
    // A missing or unreadable relationships part gives an empty list.
    if (!pkg.read(relsPart, data))
        return rels;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        // Elements are matched by local name. Attributes absent from an element come back as empty
        // strings.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            rels.append({a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                         a.value(QLatin1String("Target")).toString(), a.value(QLatin1String("TargetMode")).toString()});
        }
    }
    return rels;
}

} // namespace

// Example: "xl/workbook.xml" has slash 2, dir "xl/" and file "workbook.xml", giving
// "xl/_rels/workbook.xml.rels". An empty part gives "_rels/.rels", the package relationships.
QString relsPartOf(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash >= 0 ? part.left(slash + 1) : QString();
    const QString file = part.mid(slash + 1);
    return dir + QStringLiteral("_rels/") + file + QStringLiteral(".rels");
}

SheetError readWorkbookInfo(const ZipPackage &pkg, const QString &path, WorkbookInfo &info)
{
    const SheetError notWorkbook = SheetError::make(
        SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(path));
    info = WorkbookInfo{};
    for (const Relationship &r : readRelationships(pkg, QStringLiteral("_rels/.rels"))) {
        // The first relationship whose type ends in "/officeDocument" wins. Matching the suffix
        // accepts any namespace before it.
        if (r.type.endsWith(QLatin1String("/officeDocument"))) {
            info.workbookPart = resolveTarget(QString(), r.target);
            break;
        }
    }
    // Without such a relationship the usual workbook location is tried.
    if (info.workbookPart.isEmpty())
        info.workbookPart = QStringLiteral("xl/workbook.xml");
    QByteArray wbXml;
    if (!pkg.read(info.workbookPart, wbXml))
        return notWorkbook;

    QHash<QString, QString> targets;
    info.workbookRelsPart = relsPartOf(info.workbookPart);
    for (const Relationship &r : readRelationships(pkg, info.workbookRelsPart)) {
        // Relationships to targets outside the package are skipped, so a sheet can never resolve
        // to one.
        if (r.mode.compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
            continue;
        const QString resolved = resolveTarget(info.workbookPart, r.target);
        targets.insert(r.id, resolved);
        // When several relationships share a type, the last one read is kept.
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            info.sharedStringsPart = resolved;
        else if (r.type.endsWith(QLatin1String("/styles")))
            info.stylesPart = resolved;
        else if (r.type.endsWith(QLatin1String("/calcChain")))
            info.calcChainPart = resolved;
    }

    QXmlStreamReader xml(wbXml);
    bool sawWorkbook = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("workbook")) {
            sawWorkbook = true;
        } else if (name == QLatin1String("workbookPr")) {
            const auto v = xml.attributes().value(QLatin1String("date1904"));
            info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (name == QLatin1String("sheet")) {
            SheetRef s;
            QString rid;
            for (const auto &a : xml.attributes()) {
                // The unprefixed "name" is the sheet name. A prefixed "id" is the relationship id.
                // A sheet whose id is missing or unknown gets an empty part but is still listed.
                if (a.name() == QLatin1String("name") && a.prefix().isEmpty())
                    s.name = a.value().toString();
                else if (a.name() == QLatin1String("sheetId"))
                    s.sheetId = a.value().toString();
                else if (a.name() == QLatin1String("id") && !a.prefix().isEmpty())
                    rid = a.value().toString();
            }
            s.part = targets.value(rid);
            info.sheets.append(s);
        }
    }
    // Malformed XML, or XML with no workbook element, counts as not a workbook even after sheets
    // were collected.
    if (xml.hasError() || !sawWorkbook)
        return notWorkbook;
    return {};
}

} // namespace tabulon::spreadsheet::ooxml
