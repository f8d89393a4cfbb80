/*
 * Makes a copy of a spreadsheet in which one chosen sheet is visible and selected and every other
 * sheet is hidden. writeSingleSheetCopy picks the route from the file's signature. For an OLE
 * file, copyXls loads the Workbook stream, walks its BIFF8 records, patches them in memory and
 * writes the copy with that stream replaced. For a ZIP file, copyXlsx rewrites the workbook part's
 * sheet and workbookView tags as text, copies the file byte for byte and swaps in that one entry
 * with libzip. Every failure returns false with a user-readable message.
 */
#include "SingleSheetCopy.h"

#include "platform/spreadsheet/OleFile.h"
#include "platform/spreadsheet/ZipPackage.h"

#include <QFile>
#include <QRegularExpression>

#include <zip.h>

namespace {

using namespace tabulon::spreadsheet;

// BIFF8 records touched here.
constexpr quint16 kEof = 0x000A, kBoundSheet = 0x0085, kWindow1 = 0x003D, kWindow2 = 0x023E;
// Option bits of a WINDOW2 record. They are cleared on every sheet and set again only on the
// chosen one.
constexpr quint16 kSelected = 0x0200, kShown = 0x0400;   // WINDOW2: tab selected, sheet on display

// Little-endian read with no bounds check, so the caller keeps at + 1 inside b. For example, bytes
// 0x85 0x00 give 0x0085.
quint16 u16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | (quint16(quint8(b[at + 1])) << 8));
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    // The low half comes first, as with u16.
    return quint32(u16(b, at)) | (quint32(u16(b, at + 2)) << 16);
}

void setU16(QByteArray& b, qsizetype at, quint16 v)
{
    // Writes the low byte first, mirroring u16.
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Calls visit(type, dataOffset, length) for each record of the substream at start, up to its EOF.
template <typename Visit>
bool walkSubstream(const QByteArray& stream, qsizetype start, Visit visit)
{
    // Each record is a 4-byte header (type, then length) followed by length data bytes. A record
    // of length 8 at offset 0 has its data at 4, and the next record starts at 12. The walk fails
    // if the stream ends before an EOF record or if a record runs past the end.
    qsizetype at = start;
    while (at + 4 <= stream.size()) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        if (at + 4 + length > stream.size())
            return false;
        // The EOF record is visited too, before the walk stops.
        visit(type, at + 4, length);
        at += 4 + length;
        if (type == kEof)
            return true;
    }
    return false;
}

QString damaged(const QString& path)
{
    return QStringLiteral("电子表格“%1”已损坏，无法读取").arg(path);
}

QString noSuchSheet(const QString& path, int sheetIndex)
{
    return QStringLiteral("电子表格“%1”中没有第%2个工作表").arg(path).arg(sheetIndex + 1);
}

bool copyXls(const QString& source, const QString& dest, int sheetIndex, QString* error)
{
    QByteArray stream;
    bool found = false;
    if (SheetError e = ole::readStream(source, QStringLiteral("Workbook"), stream, &found)) {
        *error = e.message;
        return false;
    }
    if (!found) {
        *error = QStringLiteral("文件“%1”不是Excel 97-2003电子表格").arg(source);
        return false;
    }
    QList<quint32> substreams;
    qsizetype window1 = -1;
    // The globals substream starts at offset 0. A BOUNDSHEET record holds its sheet's substream
    // offset in data bytes 0 to 3 and its hidden state in byte 4. Sheets are numbered in record
    // order, so substreams.size() at each record is that sheet's index. Hiding happens before
    // sheetIndex is checked, but it only touches this local copy of the stream.
    bool ok = walkSubstream(stream, 0, [&](quint16 type, qsizetype data, quint16 length) {
        if (type == kBoundSheet && length >= 6) {
            // hsState: 0 visible, 1 hidden.
            stream[data + 4] = char(substreams.size() == sheetIndex ? 0 : 1);
            substreams << u32(stream, data);
        } else if (type == kWindow1 && length >= 16) {
            // Bytes 10 to 15 are written below, hence the 16-byte minimum. Only the last WINDOW1
            // record found is kept.
            window1 = data;
        }
    });
    if (!ok) {
        *error = damaged(source);
        return false;
    }
    // The sheet count is known only after the walk. The message is 1-based, so index 2 reads as
    // sheet 3.
    if (sheetIndex < 0 || sheetIndex >= substreams.size()) {
        *error = noSuchSheet(source, sheetIndex);
        return false;
    }
    // Without a WINDOW1 record the workbook's tab settings are left as they were.
    if (window1 >= 0) {
        setU16(stream, window1 + 10, quint16(sheetIndex));   // active sheet
        setU16(stream, window1 + 12, quint16(sheetIndex));   // first tab shown
        setU16(stream, window1 + 14, 1);                     // sheets selected
    }
    for (int i = 0; i < substreams.size(); ++i) {
        // Each sheet's substream is walked from the offset its BOUNDSHEET record gave. An offset
        // that leads off the stream ends the copy as damaged.
        ok = walkSubstream(stream, substreams[i], [&](quint16 type, qsizetype data, quint16 length) {
            if (type != kWindow2 || length < 2)
                return;
            // For example, flags 0x06B6 become 0x00B6 on every sheet, and the chosen sheet gets
            // 0x06B6 back.
            quint16 flags = u16(stream, data) & ~(kSelected | kShown);
            if (i == sheetIndex)
                flags |= kSelected | kShown;
            setU16(stream, data, flags);
        });
        if (!ok) {
            *error = damaged(source);
            return false;
        }
    }
    // The stream's length is unchanged, because only bytes inside existing records were
    // overwritten.
    if (SheetError e = ole::copyWithStream(source, dest, QStringLiteral("Workbook"), stream)) {
        *error = e.message;
        return false;
    }
    return true;
}

// Sets (or adds) an attribute of one start tag.
QString withAttribute(QString tag, const QString& name, const QString& value)
{
    // Removes any whitespace-led name="…" pair, then inserts the new pair just before "/>" or ">".
    // For example, <sheet name="A" state="visible"/> with state=hidden becomes <sheet name="A"
    // state="hidden"/>. The name goes into the pattern unescaped, and only double-quoted values
    // are matched.
    const QRegularExpression existing(QStringLiteral("\\s%1=\"[^\"]*\"").arg(name));
    tag.remove(existing);
    const qsizetype end = tag.endsWith(QLatin1String("/>")) ? tag.size() - 2 : tag.size() - 1;
    tag.insert(end, QStringLiteral(" %1=\"%2\"").arg(name, value));
    return tag;
}

QString withoutAttribute(QString tag, const QString& name)
{
    // A sheet tag without a state attribute counts as visible in OOXML.
    return tag.remove(QRegularExpression(QStringLiteral("\\s%1=\"[^\"]*\"").arg(name)));
}

bool copyXlsx(const QString& source, const QString& dest, int sheetIndex, QString* error)
{
    // The package is only read here. The copy is written through libzip further down.
    ooxml::ZipPackage package;
    if (SheetError e = package.open(source)) {
        *error = e.message;
        return false;
    }
    ooxml::WorkbookInfo info;
    if (SheetError e = ooxml::readWorkbookInfo(package, source, info)) {
        *error = e.message;
        return false;
    }
    if (sheetIndex < 0 || sheetIndex >= info.sheets.size()) {
        *error = noSuchSheet(source, sheetIndex);
        return false;
    }
    QByteArray xmlBytes;
    if (!package.read(info.workbookPart, xmlBytes)) {
        *error = damaged(source);
        return false;
    }
    QString xml = QString::fromUtf8(xmlBytes);
    // The optional prefix allows namespaced tags. The \b keeps <sheets> from matching, since the
    // "s" after "sheet" is a word character. Both patterns are static, so they are compiled once.
    static const QRegularExpression sheetTag(QStringLiteral("<(?:\\w+:)?sheet\\b[^>]*>"));
    static const QRegularExpression viewTag(QStringLiteral("<(?:\\w+:)?workbookView\\b[^>]*>"));
    QString patched;
    qsizetype from = 0;
    int index = 0;
    // Rebuilds the XML piecewise: the text between matches is copied unchanged and each sheet tag
    // is replaced. The n-th sheet tag in the document is treated as sheet n.
    for (auto it = sheetTag.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        patched += xml.mid(from, m.capturedStart() - from);
        patched += index == sheetIndex ? withoutAttribute(m.captured(), QStringLiteral("state"))
                                       : withAttribute(m.captured(), QStringLiteral("state"), QStringLiteral("hidden"));
        from = m.capturedEnd();
        ++index;
    }
    patched += xml.mid(from);
    xml = patched;
    // Only the first workbookView is changed. If none exists, the tab settings stay as they are.
    const QRegularExpressionMatch view = viewTag.match(xml);
    if (view.hasMatch()) {
        QString tag = withAttribute(view.captured(), QStringLiteral("activeTab"), QString::number(sheetIndex));
        tag = withAttribute(tag, QStringLiteral("firstSheet"), QString::number(sheetIndex));
        xml.replace(view.capturedStart(), view.capturedLength(), tag);
    }
    const QByteArray newBytes = xml.toUtf8();

    // QFile::copy does not overwrite an existing file, so dest is removed first. Owner write is
    // then added so that libzip can rewrite the copy even when the source was read-only.
    QFile::remove(dest);
    if (!QFile::copy(source, dest)) {
        *error = QStringLiteral("无法写入文件“%1”").arg(dest);
        return false;
    }
    QFile::setPermissions(dest, QFile::permissions(dest) | QFileDevice::WriteOwner);
    int zipError = 0;
    zip_t* zip = zip_open(QFile::encodeName(dest).constData(), 0, &zipError);
    if (!zip) {
        *error = damaged(source);
        return false;
    }
    const zip_int64_t entry = zip_name_locate(zip, info.workbookPart.toUtf8().constData(), 0);
    // With freep 0, libzip does not take ownership of newBytes' buffer, so newBytes must outlive
    // zip_close, which it does as a local here. After a failed replace the source is still this
    // function's to free. After a successful replace the archive owns it.
    zip_source_t* data = zip_source_buffer(zip, newBytes.constData(), zip_uint64_t(newBytes.size()), 0);
    if (entry < 0 || !data || zip_file_replace(zip, zip_uint64_t(entry), data, ZIP_FL_ENC_UTF_8) < 0) {
        if (data)
            zip_source_free(data);
        zip_discard(zip);
        *error = damaged(source);
        return false;
    }
    // The archive is actually written at zip_close. If that fails, the handle stays open, so its
    // error text is read before zip_discard.
    if (zip_close(zip) < 0) {
        *error = QStringLiteral("无法写入文件“%1”：%2").arg(dest, QString::fromUtf8(zip_strerror(zip)));
        zip_discard(zip);
        return false;
    }
    return true;
}

} // namespace

bool writeSingleSheetCopy(const QString& source, const QString& dest, int sheetIndex, QString* error)
{
    QString ignored;
    // When error is null, reason binds to a local, so the helpers can always write a reason.
    QString& reason = error ? *error : ignored;
    // The format is told by the file's content, not its extension.
    if (ole::hasOleSignature(source))
        return copyXls(source, dest, sheetIndex, &reason);
    if (ole::hasZipSignature(source))
        return copyXlsx(source, dest, sheetIndex, &reason);
    // A missing file and an unrecognised file get different messages.
    reason = QFile::exists(source) ? QStringLiteral("文件“%1”不是Excel电子表格").arg(source)
                                   : QStringLiteral("找不到文件“%1”").arg(source);
    return false;
}
