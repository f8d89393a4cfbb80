#include "platform/spreadsheet/SheetReaders.h"

#include "platform/spreadsheet/ExcelValues.h"
#include "platform/spreadsheet/OleFile.h"
#include "platform/spreadsheet/ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <freexl.h>

#include <iconv.h>

#include <algorithm>

namespace tabulon::spreadsheet {

namespace {

// The largest sheet a workbook can hold (.xlsx; .xls sheets are smaller).
constexpr qsizetype kSheetRowLimit = 1048576;
constexpr qsizetype kSheetColumnLimit = 16384;

// Collects cells and produces the SheetData of a sheet.
class GridBuilder {
public:
    void set(qsizetype row, qsizetype col, const QString &text)
    {
        // A damaged file may name cells outside any sheet; they are left out.
        if (text.isEmpty() || row < 0 || row >= kSheetRowLimit || col < 0 || col >= kSheetColumnLimit)
            return;
        if (row >= m_rows.size())
            m_rows.resize(row + 1);
        QStringList &r = m_rows[row];
        if (col >= r.size())
            r.resize(col + 1);
        r[col] = text;
        m_width = std::max(m_width, col + 1);
    }
    void finish(SheetData &out)
    {
        out = SheetData{};
        while (!m_rows.isEmpty() && m_rows.last().isEmpty())
            m_rows.removeLast();
        for (QStringList &r : m_rows)
            r.resize(m_width);
        if (m_rows.isEmpty())
            return;
        out.titles = m_rows.takeFirst();
        out.rows = std::move(m_rows);
    }

private:
    QList<QStringList> m_rows;
    qsizetype m_width = 0;
};

QString noSheetMessage(const QString &path, const QString &sheet)
{
    return QStringLiteral("电子表格“%1”中没有名为“%2”的工作表").arg(path, sheet);
}

SheetError notFound(const QString &path)
{
    return SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(path));
}

SheetError notWorkbook(const QString &path)
{
    return SheetError::make(SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(path));
}

// ---------------------------------------------------------------- .xls (FreeXL)

struct FreeXlHandle {
    const void *h = nullptr;
    ~FreeXlHandle()
    {
        if (h)
            freexl_close(h);
    }
};

SheetError openXls(const QString &path, FreeXlHandle &handle)
{
    if (!QFileInfo::exists(path))
        return notFound(path);
    if (!ole::hasOleSignature(path))
        return notWorkbook(path);
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle.h);
    if (rc != FREEXL_OK) {
        if (rc == FREEXL_FILE_NOT_FOUND)
            return SheetError::make(SheetError::NotFound, QStringLiteral("无法打开文件“%1”").arg(path));
        if (rc == FREEXL_INSUFFICIENT_MEMORY)
            return SheetError::make(SheetError::Corrupt, QStringLiteral("读取“%1”时内存不足").arg(path));
        if (rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND || rc == FREEXL_INVALID_CFBF_HEADER)
            return notWorkbook(path);
        return SheetError::make(SheetError::Corrupt,
                                QStringLiteral("电子表格“%1”已损坏，无法读取(FreeXL %2)").arg(path).arg(rc));
    }
    unsigned int password = 0;
    if (freexl_get_info(handle.h, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        return SheetError::make(SheetError::Unsupported, QStringLiteral("电子表格“%1”有密码保护，无法读取").arg(path));
    return {};
}

QStringList xlsSheetNames(const FreeXlHandle &handle)
{
    QStringList names;
    unsigned int count = 0;
    if (freexl_get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return names;
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle.h, quint16(i), &name) == FREEXL_OK && name)
            names.append(QString::fromUtf8(name));
        else
            names.append(QString());
    }
    return names;
}

// ---------------------------------------------------------------- .xlsx

// An XML part read in chunks from the package: the reader is fed as it asks for data.
class StreamedXml {
public:
    StreamedXml(const ooxml::ZipPackage &pkg, const QString &part) : m_pkg(pkg), m_part(part) {}

    template <typename Handler>
    bool parse(Handler handle)
    {
        bool stop = false;
        const bool read = m_pkg.readChunks(m_part, [&](const QByteArray &chunk) {
            m_xml.addData(chunk);
            while (!stop) {
                const auto token = m_xml.readNext();
                if (token == QXmlStreamReader::Invalid) {
                    if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                        return true; // wants more data
                    stop = true;
                    return false;
                }
                if (!handle(m_xml)) {
                    stop = true;
                    return false;
                }
                if (token == QXmlStreamReader::EndDocument)
                    return false;
            }
            return false;
        });
        if (!read)
            return false;
        if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::CustomError)
            return false;
        return true;
    }

private:
    const ooxml::ZipPackage &m_pkg;
    QString m_part;
    QXmlStreamReader m_xml;
};

bool readSharedStrings(const ooxml::ZipPackage &pkg, const QString &part, QStringList &strings)
{
    if (part.isEmpty() || !pkg.contains(part))
        return true;
    int depthPhonetic = 0;
    bool inT = false;
    bool inSi = false;
    QString current;
    StreamedXml xml(pkg, part);
    return xml.parse([&](QXmlStreamReader &r) {
        switch (r.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (r.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (r.name() == QLatin1String("rPh")) {
                ++depthPhonetic;
            } else if (r.name() == QLatin1String("t") && inSi && depthPhonetic == 0) {
                inT = true;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (r.name() == QLatin1String("si")) {
                strings.append(ooxml::decodeOoxmlEscapes(current));
                inSi = false;
            } else if (r.name() == QLatin1String("rPh")) {
                --depthPhonetic;
            } else if (r.name() == QLatin1String("t")) {
                inT = false;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inT)
                current += r.text();
            break;
        default:
            break;
        }
        return true;
    });
}

struct CellFormats {
    QList<int> xfNumFmt;          // cellXfs: numFmtId per style index
    QHash<int, QString> custom;   // numFmtId → format code
    // Per style index: 0 not a date, 1 date/date-time, 2 time only.
    QList<int> dateKind;
};

bool readStyles(const ooxml::ZipPackage &pkg, const QString &part, CellFormats &f)
{
    if (part.isEmpty() || !pkg.contains(part))
        return true;
    QByteArray data;
    if (!pkg.read(part, data))
        return false;
    QXmlStreamReader r(data);
    bool inCellXfs = false;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (r.name() == QLatin1String("numFmt")) {
                f.custom.insert(r.attributes().value(QLatin1String("numFmtId")).toInt(),
                                r.attributes().value(QLatin1String("formatCode")).toString());
            } else if (r.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (r.name() == QLatin1String("xf") && inCellXfs) {
                f.xfNumFmt.append(r.attributes().value(QLatin1String("numFmtId")).toInt());
            }
        } else if (t == QXmlStreamReader::EndElement && r.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (r.hasError())
        return false;
    for (int id : f.xfNumFmt) {
        bool timeOnly = false;
        bool date;
        if (f.custom.contains(id))
            date = isDateFormatCode(f.custom.value(id), &timeOnly);
        else
            date = isBuiltinDateFormat(id, &timeOnly);
        f.dateKind.append(date ? (timeOnly ? 2 : 1) : 0);
    }
    return true;
}

// "B12" → (11, 1); false when not a cell reference of a sheet.
bool parseCellRef(QStringView ref, qsizetype &row, qsizetype &col)
{
    qsizetype i = 0;
    qsizetype c = 0;
    while (i < ref.size() && i < 4) {
        const char16_t u = ref[i].toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        c = c * 26 + (u - u'A' + 1);
        ++i;
    }
    if (i == 0 || i == ref.size() || c > kSheetColumnLimit)
        return false;
    bool ok = false;
    const qsizetype r = ref.mid(i).toLongLong(&ok);
    if (!ok || r < 1 || r > kSheetRowLimit)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

QString isoDateText(const QString &iso)
{
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(iso, Qt::ISODate), QTime(0, 0));
    if (!dt.isValid()) {
        const QTime t = QTime::fromString(iso, Qt::ISODateWithMs);
        if (t.isValid())
            return t.toString(QStringLiteral("HH:mm:ss"));
        return iso;
    }
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

SheetError readXls(const QString &path, SheetData &out, const QString &sheetName)
{
    out = SheetData{};
    FreeXlHandle handle;
    if (SheetError e = openXls(path, handle))
        return e;
    const QStringList names = xlsSheetNames(handle);
    qsizetype index = -1;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(sheetName, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    if (index < 0)
        return SheetError::make(SheetError::NoSuchSheet, noSheetMessage(path, sheetName));
    if (freexl_select_active_worksheet(handle.h, quint16(index)) != FREEXL_OK)
        return SheetError::make(SheetError::Corrupt, QStringLiteral("电子表格“%1”已损坏，无法读取").arg(path));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle.h, &rows, &cols) != FREEXL_OK)
        return SheetError::make(SheetError::Corrupt, QStringLiteral("电子表格“%1”已损坏，无法读取").arg(path));
    GridBuilder grid;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle.h, r, c, &v) != FREEXL_OK)
                continue;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                text = QString::fromUtf8(v.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = normaliseFreeXlDate(QString::fromUtf8(v.value.text_value));
                break;
            default:
                break;
            }
            grid.set(r, c, text);
        }
    }
    grid.finish(out);
    return {};
}

SheetError readXlsx(const QString &path, SheetData &out, const QString &sheetName)
{
    out = SheetData{};
    if (!QFileInfo::exists(path))
        return notFound(path);
    if (!ole::hasZipSignature(path))
        return notWorkbook(path);
    ooxml::ZipPackage pkg;
    if (SheetError e = pkg.open(path))
        return e;
    ooxml::WorkbookInfo info;
    if (SheetError e = ooxml::readWorkbookInfo(pkg, path, info))
        return e;
    QString part;
    for (const ooxml::SheetRef &s : info.sheets)
        if (s.name.compare(sheetName, Qt::CaseInsensitive) == 0) {
            part = s.part;
            break;
        }
    if (part.isEmpty())
        return SheetError::make(SheetError::NoSuchSheet, noSheetMessage(path, sheetName));
    const SheetError corrupt =
        SheetError::make(SheetError::Corrupt, QStringLiteral("电子表格“%1”已损坏，无法读取").arg(path));
    if (!pkg.contains(part))
        return corrupt;
    QStringList strings;
    if (!readSharedStrings(pkg, info.sharedStringsPart, strings))
        return corrupt;
    CellFormats formats;
    if (!readStyles(pkg, info.stylesPart, formats))
        return corrupt;

    GridBuilder grid;
    qsizetype row = -1, col = -1;
    QString type;
    int style = 0;
    QString value, inlineText;
    bool inV = false, inIs = false, inT = false, inCell = false;
    int phonetic = 0;
    bool inSheetData = false;
    StreamedXml xml(pkg, part);
    const bool parsed = xml.parse([&](QXmlStreamReader &r) {
        switch (r.tokenType()) {
        case QXmlStreamReader::StartElement: {
            const auto name = r.name();
            if (name == QLatin1String("sheetData")) {
                inSheetData = true;
            } else if (!inSheetData) {
                break;
            } else if (name == QLatin1String("row")) {
                const auto rr = r.attributes().value(QLatin1String("r"));
                bool ok = false;
                const qsizetype n = rr.toLongLong(&ok);
                row = ok && n >= 1 ? std::min(n - 1, kSheetRowLimit) : row + 1;
                col = -1;
            } else if (name == QLatin1String("c")) {
                const auto a = r.attributes();
                qsizetype rr = row, cc = col + 1;
                const auto ref = a.value(QLatin1String("r"));
                if (!ref.isEmpty() && !parseCellRef(ref, rr, cc))
                    cc = kSheetColumnLimit;   // no cell of a sheet: left out
                row = rr;
                col = cc;
                type = a.value(QLatin1String("t")).toString();
                style = a.value(QLatin1String("s")).toInt();
                value.clear();
                inlineText.clear();
                inCell = true;
            } else if (name == QLatin1String("v") && inCell) {
                inV = true;
            } else if (name == QLatin1String("is") && inCell) {
                inIs = true;
            } else if (name == QLatin1String("rPh")) {
                ++phonetic;
            } else if (name == QLatin1String("t") && inIs && phonetic == 0) {
                inT = true;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const auto name = r.name();
            if (name == QLatin1String("sheetData")) {
                inSheetData = false;
            } else if (name == QLatin1String("v")) {
                inV = false;
            } else if (name == QLatin1String("is")) {
                inIs = false;
            } else if (name == QLatin1String("t")) {
                inT = false;
            } else if (name == QLatin1String("rPh")) {
                --phonetic;
            } else if (name == QLatin1String("c") && inCell) {
                inCell = false;
                QString text;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int idx = value.trimmed().toInt(&ok);
                    if (ok && idx >= 0 && idx < strings.size())
                        text = strings.at(idx);
                } else if (type == QLatin1String("inlineStr")) {
                    text = ooxml::decodeOoxmlEscapes(inlineText);
                } else if (type == QLatin1String("str")) {
                    text = ooxml::decodeOoxmlEscapes(value);
                } else if (type == QLatin1String("b")) {
                    if (!value.isEmpty())
                        text = value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("true")
                            ? QStringLiteral("True")
                            : QStringLiteral("False");
                } else if (type == QLatin1String("e")) {
                    text.clear(); // error values (#N/A, #DIV/0!) are read as empty
                } else if (type == QLatin1String("d")) {
                    text = isoDateText(value.trimmed());
                } else if (!value.isEmpty()) {
                    bool ok = false;
                    const double d = value.trimmed().toDouble(&ok);
                    if (!ok) {
                        text = value;
                    } else {
                        const int kind = style >= 0 && style < formats.dateKind.size() ? formats.dateKind.at(style) : 0;
                        text = kind ? excelSerialText(d, info.date1904, kind == 2) : numberText(d);
                    }
                }
                grid.set(row, col, text);
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inV)
                value += r.text();
            else if (inT)
                inlineText += r.text();
            break;
        default:
            break;
        }
        return true;
    });
    if (!parsed)
        return corrupt;
    grid.finish(out);
    return {};
}

// ---------------------------------------------------------------- CSV

QString decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16);
        return dec.decode(bytes);
    }
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = utf8.decode(bytes);
        if (!utf8.hasError())
            return s;
    }
    QStringDecoder gb("GB18030");
    if (gb.isValid())
        return gb.decode(bytes);
    // Qt built without ICU: iconv knows GB18030.
    iconv_t cd = iconv_open("UTF-16LE", "GB18030");
    if (cd == iconv_t(-1))
        return QString::fromLocal8Bit(bytes);
    QByteArray in = bytes;
    QByteArray outBuf(bytes.size() * 4 + 16, Qt::Uninitialized);
    char *inp = in.data();
    size_t inLeft = size_t(in.size());
    char *outp = outBuf.data();
    size_t outLeft = size_t(outBuf.size());
    while (inLeft > 0) {
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) {
            if (inLeft > 0 && outLeft >= 2) { // skip an undecodable byte
                ++inp;
                --inLeft;
                *outp++ = char(0xFD);
                *outp++ = char(0xFF);
                outLeft -= 2;
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    const qsizetype produced = outBuf.size() - qsizetype(outLeft);
    return QString(reinterpret_cast<const QChar *>(outBuf.constData()), produced / 2);
}

QList<QStringList> parseCsv(const QString &text, QChar sep)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool fieldStarted = false;
    const qsizetype n = text.size();
    auto endField = [&]() {
        row.append(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&]() {
        endField();
        rows.append(row);
        row.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && !fieldStarted && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == sep) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

SheetError readCsv(const QString &path, SheetData &out, QChar separator)
{
    out = SheetData{};
    QFile f(path);
    if (!f.exists())
        return notFound(path);
    if (!f.open(QIODevice::ReadOnly))
        return SheetError::make(SheetError::NotFound, QStringLiteral("无法打开文件“%1”：%2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return SheetError::make(SheetError::NotFound, QStringLiteral("无法读取文件“%1”：%2").arg(path, f.errorString()));
    const QList<QStringList> rows = parseCsv(decodeText(bytes), separator);
    GridBuilder grid;
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows.at(r).size(); ++c)
            grid.set(r, c, rows.at(r).at(c));
    grid.finish(out);
    return {};
}

SheetError readSheetFile(const QString &path, SheetData &out, const QString &sheetName)
{
    out = SheetData{};
    if (!QFileInfo::exists(path))
        return notFound(path);
    if (ole::hasOleSignature(path))
        return readXls(path, out, sheetName);
    if (ole::hasZipSignature(path))
        return readXlsx(path, out, sheetName);
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("csv") || ext == QLatin1String("txt"))
        return readCsv(path, out);
    return notWorkbook(path);
}

SheetError sheetNames(const QString &path, QStringList &names)
{
    names.clear();
    if (!QFileInfo::exists(path))
        return notFound(path);
    if (ole::hasOleSignature(path)) {
        FreeXlHandle handle;
        if (SheetError e = openXls(path, handle))
            return e;
        names = xlsSheetNames(handle);
        return {};
    }
    if (ole::hasZipSignature(path)) {
        ooxml::ZipPackage pkg;
        if (SheetError e = pkg.open(path))
            return e;
        ooxml::WorkbookInfo info;
        if (SheetError e = ooxml::readWorkbookInfo(pkg, path, info))
            return e;
        for (const auto &s : info.sheets)
            names.append(s.name);
        return {};
    }
    return notWorkbook(path);
}

} // namespace tabulon::spreadsheet
