// The .xlsx reader: the workbook's parts through libzip, the sheet's XML read in
// chunks by QXmlStreamReader as rows are asked for. Only the shared strings and the
// cell formats are held; cells are never collected into a grid, so a sheet that names
// a far cell (XFD1, A1048576) costs no more than its cells.
#include "platform/spreadsheet/SheetStream.h"

#include "platform/spreadsheet/ExcelValues.h"
#include "platform/spreadsheet/OleFile.h"
#include "platform/spreadsheet/ZipPackage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace tabulon::spreadsheet {

namespace {

constexpr qint64 kRowLimit = 1048576;
constexpr qint64 kColumnLimit = 16384;

SheetError corruptWorkbook(const QString &path)
{
    return SheetError::make(SheetError::Corrupt, QStringLiteral("电子表格“%1”已损坏，无法读取").arg(path));
}

// Feeds a part to `handle` token by token; false when the part is unreadable or no XML.
template <typename Handler>
bool parsePart(const ooxml::ZipPackage &pkg, const QString &part, Handler handle)
{
    ooxml::ZipPartReader in(pkg, part);
    if (!in.isOpen())
        return false;
    QXmlStreamReader xml;
    QByteArray chunk;
    for (;;) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return false;
            if (!in.read(chunk))
                return false;
            if (chunk.isEmpty())
                return false; // the part ends inside the document
            xml.addData(chunk);
            continue;
        }
        if (token == QXmlStreamReader::EndDocument)
            return true;
        handle(xml);
    }
}

bool readSharedStrings(const ooxml::ZipPackage &pkg, const QString &part, std::vector<QString> &strings)
{
    if (part.isEmpty() || !pkg.contains(part))
        return true;
    int phonetic = 0;
    bool inT = false;
    bool inSi = false;
    QString current;
    return parsePart(pkg, part, [&](QXmlStreamReader &r) {
        switch (r.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (r.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (r.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (r.name() == QLatin1String("t") && inSi && phonetic == 0) {
                inT = true;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (r.name() == QLatin1String("si")) {
                strings.push_back(ooxml::decodeOoxmlEscapes(current));
                inSi = false;
            } else if (r.name() == QLatin1String("rPh")) {
                --phonetic;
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
    });
}

// Per cell style: 0 not a date, 1 date or date-time, 2 time only.
bool readDateStyles(const ooxml::ZipPackage &pkg, const QString &part, std::vector<quint8> &dateKind)
{
    if (part.isEmpty() || !pkg.contains(part))
        return true;
    QHash<int, QString> custom;
    std::vector<int> xfNumFmt;
    bool inCellXfs = false;
    const bool ok = parsePart(pkg, part, [&](QXmlStreamReader &r) {
        if (r.tokenType() == QXmlStreamReader::StartElement) {
            if (r.name() == QLatin1String("numFmt")) {
                custom.insert(r.attributes().value(QLatin1String("numFmtId")).toInt(),
                              r.attributes().value(QLatin1String("formatCode")).toString());
            } else if (r.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (r.name() == QLatin1String("xf") && inCellXfs) {
                xfNumFmt.push_back(r.attributes().value(QLatin1String("numFmtId")).toInt());
            }
        } else if (r.tokenType() == QXmlStreamReader::EndElement && r.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    });
    if (!ok)
        return false;
    for (int id : xfNumFmt) {
        bool timeOnly = false;
        const auto c = custom.constFind(id);
        const bool date = c != custom.constEnd() ? isDateFormatCode(*c, &timeOnly) : isBuiltinDateFormat(id, &timeOnly);
        dateKind.push_back(date ? (timeOnly ? 2 : 1) : 0);
    }
    return true;
}

// "B12" → (11, 1); false when not a cell reference of a sheet.
bool parseCellRef(QStringView ref, qint64 &row, qint64 &col)
{
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && i < 4) {
        const char16_t u = ref[i].toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        c = c * 26 + (u - u'A' + 1);
        ++i;
    }
    if (i == 0 || i == ref.size() || c > kColumnLimit)
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    if (!ok || r < 1 || r > kRowLimit)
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

class XlsxSheetStream final : public SheetStream {
public:
    explicit XlsxSheetStream(const QString &path) : m_path(path) {}

    SheetError open(const QString &sheetName)
    {
        if (!QFileInfo::exists(m_path))
            return SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(m_path));
        if (!ole::hasZipSignature(m_path))
            return SheetError::make(SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(m_path));
        if (SheetError e = m_pkg.open(m_path))
            return e;
        ooxml::WorkbookInfo info;
        if (SheetError e = ooxml::readWorkbookInfo(m_pkg, m_path, info))
            return e;
        QString part;
        for (const ooxml::SheetRef &s : info.sheets)
            if (s.name.compare(sheetName, Qt::CaseInsensitive) == 0) {
                part = s.part;
                break;
            }
        if (part.isEmpty())
            return SheetError::make(SheetError::NoSuchSheet,
                                    QStringLiteral("电子表格“%1”中没有名为“%2”的工作表").arg(m_path, sheetName));
        if (!m_pkg.contains(part))
            return corruptWorkbook(m_path);
        if (!readSharedStrings(m_pkg, info.sharedStringsPart, m_strings))
            return corruptWorkbook(m_path);
        if (!readDateStyles(m_pkg, info.stylesPart, m_dateKind))
            return corruptWorkbook(m_path);
        m_date1904 = info.date1904;
        m_part = std::make_unique<ooxml::ZipPartReader>(m_pkg, part);
        if (!m_part->isOpen())
            return corruptWorkbook(m_path);
        return {};
    }

    bool next(SheetRow &row) override
    {
        if (!m_error.ok())
            return false;
        while (!m_hasReady) {
            if (m_ended) {
                if (m_current.isEmpty())
                    return false;
                finishRow();
                break;
            }
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                    return fail(corruptWorkbook(m_path));
                if (!m_part->read(m_chunk) || m_chunk.isEmpty())
                    return fail(corruptWorkbook(m_path));
                m_xml.addData(m_chunk);
                continue;
            }
            if (token == QXmlStreamReader::EndDocument) {
                m_ended = true;
                continue;
            }
            if (!handle())
                return false;
        }
        row = std::move(m_ready);
        m_ready = SheetRow{};
        m_hasReady = false;
        return true;
    }

    ReadProgress progress() const override { return {m_part->done(), m_part->size()}; }

private:
    bool handle()
    {
        switch (m_xml.tokenType()) {
        case QXmlStreamReader::StartElement: {
            const auto name = m_xml.name();
            if (name == QLatin1String("sheetData")) {
                m_inSheetData = true;
            } else if (!m_inSheetData) {
                break;
            } else if (name == QLatin1String("row")) {
                const auto rr = m_xml.attributes().value(QLatin1String("r"));
                bool ok = false;
                const qint64 n = rr.toLongLong(&ok);
                m_row = ok && n >= 1 ? std::min(n - 1, kRowLimit) : m_row + 1;
                m_col = -1;
                m_inRow = true;
            } else if (name == QLatin1String("c")) {
                const auto a = m_xml.attributes();
                qint64 rr = m_inRow ? m_row : -1, cc = m_col + 1;
                const auto ref = a.value(QLatin1String("r"));
                if (!ref.isEmpty() && !parseCellRef(ref, rr, cc))
                    cc = kColumnLimit; // no cell of a sheet: left out
                m_cellRow = rr;
                m_col = cc;
                m_type = a.value(QLatin1String("t")).toString();
                m_style = a.value(QLatin1String("s")).toInt();
                m_value.clear();
                m_inline.clear();
                m_hasValue = m_hasFormula = false;
                m_inCell = true;
            } else if (name == QLatin1String("v") && m_inCell) {
                m_inV = m_hasValue = true;
            } else if (name == QLatin1String("f") && m_inCell) {
                m_hasFormula = true;
            } else if (name == QLatin1String("is") && m_inCell) {
                m_inIs = true;
            } else if (name == QLatin1String("rPh")) {
                ++m_phonetic;
            } else if (name == QLatin1String("t") && m_inIs && m_phonetic == 0) {
                m_inT = true;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const auto name = m_xml.name();
            if (name == QLatin1String("sheetData")) {
                m_inSheetData = false;
            } else if (name == QLatin1String("row")) {
                m_inRow = false;
                if (!m_current.isEmpty())
                    finishRow();
            } else if (name == QLatin1String("v")) {
                m_inV = false;
            } else if (name == QLatin1String("is")) {
                m_inIs = false;
            } else if (name == QLatin1String("t")) {
                m_inT = false;
            } else if (name == QLatin1String("rPh")) {
                --m_phonetic;
            } else if (name == QLatin1String("c") && m_inCell) {
                m_inCell = false;
                return endCell();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (m_inV)
                m_value += m_xml.text();
            else if (m_inT)
                m_inline += m_xml.text();
            break;
        default:
            break;
        }
        return true;
    }

    bool endCell()
    {
        if (m_cellRow < 0 || m_cellRow >= kRowLimit || m_col < 0 || m_col >= kColumnLimit)
            return true; // outside any sheet
        const QString name = cellName(m_cellRow, m_col);
        if (m_hasFormula && (!m_hasValue || m_value.isEmpty()) && m_type != QLatin1String("str")
            && m_type != QLatin1String("inlineStr"))
            return fail(SheetError::make(
                SheetError::Unsupported,
                QStringLiteral("电子表格“%1”的单元格%2是公式，但文件中没有保存它的计算结果；"
                               "请在电子表格程序中打开并重新保存这个文件后再导入")
                    .arg(m_path, name)));
        QString text;
        if (m_type == QLatin1String("s")) {
            bool ok = false;
            const qint64 index = m_value.trimmed().toLongLong(&ok);
            if (!ok || index < 0 || index >= qint64(m_strings.size()))
                return fail(SheetError::make(
                    SheetError::Corrupt, QStringLiteral("电子表格“%1”已损坏：单元格%2引用的共享字符串“%3”不存在")
                                             .arg(m_path, name, m_value.trimmed().left(20))));
            text = m_strings[size_t(index)];
        } else if (m_type == QLatin1String("inlineStr")) {
            text = ooxml::decodeOoxmlEscapes(m_inline);
        } else if (m_type == QLatin1String("str")) {
            text = ooxml::decodeOoxmlEscapes(m_value);
        } else if (m_type == QLatin1String("b")) {
            const QString v = m_value.trimmed();
            if (!v.isEmpty())
                text = v == QLatin1String("1") || v == QLatin1String("true") ? QStringLiteral("True")
                                                                               : QStringLiteral("False");
        } else if (m_type == QLatin1String("e")) {
            // error values (#N/A, #DIV/0!) are read as empty
        } else if (m_type == QLatin1String("d")) {
            text = isoDateText(m_value.trimmed());
        } else if (!m_value.isEmpty()) {
            bool ok = false;
            const double d = m_value.trimmed().toDouble(&ok);
            if (!ok) {
                text = m_value;
            } else {
                const quint8 kind = m_style >= 0 && size_t(m_style) < m_dateKind.size() ? m_dateKind[size_t(m_style)] : 0;
                text = kind ? excelSerialText(d, m_date1904, kind == 2) : numberText(d);
            }
        }
        if (text.isEmpty())
            return true;
        if (m_cellRow != m_currentRow) {
            if (m_cellRow < m_currentRow)
                return fail(SheetError::make(
                    SheetError::Corrupt, QStringLiteral("电子表格“%1”已损坏：第%2行出现在第%3行之后")
                                             .arg(m_path)
                                             .arg(m_cellRow + 1)
                                             .arg(m_currentRow + 1)));
            if (!m_current.isEmpty())
                finishRow();
            m_currentRow = m_cellRow;
        }
        if (m_current.size() <= m_col)
            m_current.resize(m_col + 1);
        m_current[m_col] = text;
        return true;
    }

    void finishRow()
    {
        m_ready.number = m_currentRow + 1;
        m_ready.cells = std::move(m_current);
        m_current = QStringList();
        m_hasReady = true;
    }

    QString m_path;
    ooxml::ZipPackage m_pkg;
    std::unique_ptr<ooxml::ZipPartReader> m_part;
    std::vector<QString> m_strings;
    std::vector<quint8> m_dateKind;
    bool m_date1904 = false;

    QXmlStreamReader m_xml;
    QByteArray m_chunk;
    bool m_ended = false;
    bool m_inSheetData = false, m_inRow = false, m_inCell = false;
    bool m_inV = false, m_inIs = false, m_inT = false;
    bool m_hasValue = false, m_hasFormula = false;
    int m_phonetic = 0;
    qint64 m_row = -1, m_col = -1, m_cellRow = -1;
    QString m_type, m_value, m_inline;
    int m_style = 0;

    qint64 m_currentRow = -1;
    QStringList m_current;
    SheetRow m_ready;
    bool m_hasReady = false;
};

} // namespace

std::unique_ptr<SheetStream> openXlsxStream(const QString &path, SheetError &error, const QString &sheetName)
{
    auto s = std::make_unique<XlsxSheetStream>(path);
    error = s->open(sheetName);
    if (error)
        return nullptr;
    return s;
}

} // namespace tabulon::spreadsheet
