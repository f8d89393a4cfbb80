#include "platform/spreadsheet/ExportWriters.h"

#include "platform/spreadsheet/FileTarget.h"
#include "platform/spreadsheet/XlsWriter.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace tabulon::spreadsheet {

namespace {


int displayWidth(const QString &s)
{
    int w = 0;
    for (QChar c : s)
        w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

SheetError tooLongText(qint64 sheetRow, const QString &field, qsizetype chars)
{
    return SheetError::make(SheetError::BadArgument,
                            QStringLiteral("第%1行字段“%2”的文字有%3个字符，Excel电子表格的单元格最多只能保存%4个字符；"
                                           "没有导出，请改用.csv或其他格式")
                                .arg(sheetRow)
                                .arg(field)
                                .arg(chars)
                                .arg(kMaxCellChars));
}

SheetError tooManyColumns(const QString &format, int max)
{
    return SheetError::make(SheetError::TooManyColumns,
                            QStringLiteral("%1格式最多只能保存%2列").arg(format).arg(max));
}

// Runs `write` against the temporary name of `path` and moves the result into place.
template <typename Fn>
SheetError writeViaTarget(const QString &path, Fn write)
{
    FileTarget target(path);
    if (SheetError e = target.prepare())
        return e;
    SheetError e = write(target.tempPath());
    if (e) {
        // Messages name the file the user chose, not the temporary one.
        e.message.replace(target.tempPath(), path);
        target.discard();
        return e;
    }
    return target.commit();
}

// A buffered UTF-8 text output with error tracking.
class TextOut {
public:
    explicit TextOut(const QString &path) : m_file(path) {}
    SheetError open()
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return SheetError::make(SheetError::CannotCreate, cannotCreateMessage(m_file.fileName(), m_file.errorString()));
        return {};
    }
    void write(const QString &s) { writeBytes(s.toUtf8()); }
    void writeBytes(const QByteArray &b)
    {
        m_buf.append(b);
        if (m_buf.size() >= (1 << 16))
            flushBuffer();
    }
    SheetError finish()
    {
        flushBuffer();
        if (m_ok && !m_file.flush())
            m_ok = false;
        const QString reason = m_file.errorString();
        m_file.close();
        if (!m_ok || m_file.error() != QFileDevice::NoError)
            return SheetError::make(SheetError::WriteFailed, writeFailedMessage(m_file.fileName(), reason));
        return {};
    }
    bool ok() const { return m_ok; }
    SheetError failure() const
    {
        return SheetError::make(SheetError::WriteFailed, writeFailedMessage(m_file.fileName(), m_file.errorString()));
    }

private:
    void flushBuffer()
    {
        if (!m_ok || m_buf.isEmpty()) {
            m_buf.clear();
            return;
        }
        if (m_file.write(m_buf) != m_buf.size())
            m_ok = false;
        m_buf.clear();
    }
    QFile m_file;
    QByteArray m_buf;
    bool m_ok = true;
};

SheetError endOfRows(const ExportTable &table)
{
    return table.rowsEnded ? table.rowsEnded() : SheetError{};
}

// Streams the table's rows as shown texts, `onRow` once for the titles and once per row.
template <typename Fn>
SheetError forEachShownRow(const ExportTable &table, TextOut &out, Fn onRow)
{
    QStringList texts;
    for (const ExportColumn &c : table.columns)
        texts.append(c.title);
    onRow(texts, true);
    if (!table.rows)
        return {};
    QVariantList row;
    while (out.ok()) {
        row.clear();
        if (!table.rows(row))
            break;
        texts.clear();
        for (qsizetype c = 0; c < table.columns.size(); ++c)
            texts.append(shownText(table.columns.at(c).kind, row.value(c)));
        onRow(texts, false);
    }
    if (!out.ok())
        return out.failure();
    return endOfRows(table);
}

QString oneLine(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace

QString formatExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xls: return QStringLiteral("xls");
    case ExportFormat::Csv: return QStringLiteral("csv");
    case ExportFormat::Htm: return QStringLiteral("htm");
    case ExportFormat::Rtf: return QStringLiteral("rtf");
    case ExportFormat::Txt: return QStringLiteral("txt");
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    }
    return QString();
}

std::optional<ExportFormat> formatFromExtension(const QString &extension)
{
    QString e = extension.toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    if (e == QLatin1String("xls")) return ExportFormat::Xls;
    if (e == QLatin1String("csv")) return ExportFormat::Csv;
    if (e == QLatin1String("htm") || e == QLatin1String("html")) return ExportFormat::Htm;
    if (e == QLatin1String("rtf")) return ExportFormat::Rtf;
    if (e == QLatin1String("txt")) return ExportFormat::Txt;
    if (e == QLatin1String("xlsx")) return ExportFormat::Xlsx;
    return std::nullopt;
}

SheetError exportTable(const ExportTable &table, const QString &path, ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xls: return writeXls(table, path);
    case ExportFormat::Csv: return writeCsv(table, path);
    case ExportFormat::Htm: return writeHtml(table, path);
    case ExportFormat::Rtf: return writeRtf(table, path);
    case ExportFormat::Txt: return writeText(table, path);
    case ExportFormat::Xlsx: return writeXlsx(table, path);
    }
    return SheetError::make(SheetError::BadArgument, QStringLiteral("未知的导出格式"));
}

// ---------------------------------------------------------------- text formats

namespace {

// Whether a spreadsheet would read the text as a formula (apostrophes before it
// included, so that a guarded text is told from one that begins with an apostrophe).
bool startsFormula(QStringView t)
{
    qsizetype i = 0;
    while (i < t.size() && t[i] == u'\'')
        ++i;
    if (i == t.size())
        return false;
    switch (t[i].unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r':
        return true;
    default:
        return false;
    }
}

} // namespace

QString csvFormulaGuard(const QString &text)
{
    return startsFormula(text) ? QLatin1Char('\'') + text : text;
}

QString csvFormulaUnguard(const QString &text)
{
    if (text.startsWith(QLatin1Char('\'')) && startsFormula(QStringView(text).mid(1)))
        return text.mid(1);
    return text;
}

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    QString s = text;
    s.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

SheetError writeCsv(const ExportTable &table, const QString &path)
{
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        TextOut out(file);
        if (SheetError e = out.open())
            return e;
        out.writeBytes(QByteArray("\xEF\xBB\xBF"));
        QString line;
        SheetError e = forEachShownRow(table, out, [&](const QStringList &cells, bool titles) {
            line.clear();
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (i)
                    line.append(QLatin1Char(','));
                const QString &cell = cells.at(i);
                const ColumnKind kind = table.columns.at(i).kind;
                bool number = false;
                if (!titles && (kind == ColumnKind::Integer || kind == ColumnKind::Float))
                    cell.toDouble(&number);
                line.append(csvField(number ? cell : csvFormulaGuard(cell)));
            }
            line.append(QLatin1String("\r\n"));
            out.write(line);
        });
        if (e)
            return e;
        return out.finish();
    });
}

SheetError writeText(const ExportTable &table, const QString &path)
{
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        TextOut out(file);
        if (SheetError e = out.open())
            return e;
        QString line;
        SheetError e = forEachShownRow(table, out, [&](const QStringList &cells, bool) {
            line.clear();
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (i)
                    line.append(QLatin1Char('\t'));
                line.append(oneLine(cells.at(i)));
            }
            line.append(QLatin1String("\r\n"));
            out.write(line);
        });
        if (e)
            return e;
        return out.finish();
    });
}

QString htmlEscape(const QString &text)
{
    QString s;
    s.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&': s += QLatin1String("&amp;"); break;
        case '<': s += QLatin1String("&lt;"); break;
        case '>': s += QLatin1String("&gt;"); break;
        case '"': s += QLatin1String("&quot;"); break;
        case '\'': s += QLatin1String("&#39;"); break;
        case '\r':
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            s += QLatin1String("<br>");
            break;
        case '\n': s += QLatin1String("<br>"); break;
        default: s += c;
        }
    }
    return s;
}

SheetError writeHtml(const ExportTable &table, const QString &path)
{
    const QString title = table.documentTitle.isEmpty() ? QFileInfo(path).completeBaseName() : table.documentTitle;
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        TextOut out(file);
        if (SheetError e = out.open())
            return e;
        out.write(QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>%1</title>\r\n"
                                 "<style>table{border-collapse:collapse;font-size:10pt}"
                                 "th,td{border:1px solid #808080;padding:2px 4px}th{background:#e0e0e0}"
                                 "td.n{text-align:right}</style>\r\n</head>\r\n<body>\r\n<table>\r\n")
                      .arg(htmlEscape(title)));
        QString line;
        SheetError e = forEachShownRow(table, out, [&](const QStringList &cells, bool titles) {
            line = titles ? QStringLiteral("<thead>\r\n<tr>") : QStringLiteral("<tr>");
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (titles) {
                    line += QLatin1String("<th>") + htmlEscape(cells.at(i)) + QLatin1String("</th>");
                } else {
                    const ColumnKind k = table.columns.at(i).kind;
                    const bool numeric = k == ColumnKind::Integer || k == ColumnKind::Float;
                    line += (numeric ? QLatin1String("<td class=\"n\">") : QLatin1String("<td>"))
                        + htmlEscape(cells.at(i)) + QLatin1String("</td>");
                }
            }
            line += titles ? QStringLiteral("</tr>\r\n</thead>\r\n<tbody>\r\n") : QStringLiteral("</tr>\r\n");
            out.write(line);
        });
        if (e)
            return e;
        out.write(QStringLiteral("</tbody>\r\n</table>\r\n</body>\r\n</html>\r\n"));
        return out.finish();
    });
}

QString rtfEscape(const QString &text)
{
    QString s;
    s.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        switch (u) {
        case '\\': s += QLatin1String("\\\\"); break;
        case '{': s += QLatin1String("\\{"); break;
        case '}': s += QLatin1String("\\}"); break;
        case '\t': s += QLatin1String("\\tab "); break;
        case '\r':
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            s += QLatin1String("\\line ");
            break;
        case '\n': s += QLatin1String("\\line "); break;
        default:
            if (u < 0x20)
                break; // other control characters are dropped
            if (u < 0x80) {
                s += QChar(u);
            } else {
                // \uN with N a signed 16-bit number, then one fallback character.
                const int n = u > 0x7FFF ? int(u) - 0x10000 : int(u);
                s += QLatin1String("\\u");
                s += QString::number(n);
                s += QLatin1Char('?');
            }
        }
    }
    return s;
}

SheetError writeRtf(const ExportTable &table, const QString &path)
{
    // Column widths from the titles (the rows are streamed, so they cannot be measured first).
    QString rowDef = QStringLiteral("\\trowd\\trgaph108\\trleft-108");
    int right = -108;
    for (const ExportColumn &c : table.columns) {
        right += std::clamp(displayWidth(c.title) + 4, 8, 40) * 110;
        rowDef += QStringLiteral("\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                                 "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx%1")
                      .arg(right);
    }
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        TextOut out(file);
        if (SheetError e = out.open())
            return e;
        out.write(QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
                                 "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\r\n"
                                 "{\\*\\generator Tabulon;}\\viewkind4\\pard\\plain\\f0\\fs20\r\n"));
        QString line;
        SheetError e = forEachShownRow(table, out, [&](const QStringList &cells, bool titles) {
            line = rowDef + QStringLiteral("\r\n");
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const ColumnKind k = table.columns.at(i).kind;
                const bool right = !titles && (k == ColumnKind::Integer || k == ColumnKind::Float);
                line += QStringLiteral("\\pard\\intbl%1\\plain\\f0\\fs20%2 ")
                            .arg(right ? QStringLiteral("\\qr") : QString(),
                                 titles ? QStringLiteral("\\b") : QString());
                line += rtfEscape(cells.at(i));
                line += QStringLiteral("\\cell\r\n");
            }
            line += QStringLiteral("\\row\r\n");
            out.write(line);
        });
        if (e)
            return e;
        out.write(QStringLiteral("\\pard\\par\r\n}\r\n"));
        return out.finish();
    });
}

// ---------------------------------------------------------------- workbooks

SheetError writeXls(const ExportTable &table, const QString &path)
{
    if (table.columns.size() > 256)
        return tooManyColumns(QStringLiteral("Excel 97-2003电子表格(.xls)"), 256);
    XlsWriter book;
    if (SheetError e = book.addSheet(table.sheetName.isEmpty() ? QStringLiteral("Sheet1") : table.sheetName))
        return e;
    for (qsizetype c = 0; c < table.columns.size(); ++c)
        if (SheetError e = book.writeString(0, quint16(c), table.columns.at(c).title, XlsWriter::Title))
            return e;
    if (table.rows) {
        QVariantList row;
        quint32 r = 1;
        for (;;) {
            row.clear();
            if (!table.rows(row))
                break;
            if (r >= 65536)
                return SheetError::make(SheetError::TooManyRows,
                                        QStringLiteral("Excel 97-2003电子表格(.xls)每个工作表最多只能保存65536行"
                                                       "(1行标题和65535行数据)，要导出的数据超过了这个行数，"
                                                       "请改用.xlsx或.csv格式"));
            for (qsizetype c = 0; c < table.columns.size(); ++c) {
                const ColumnKind kind = table.columns.at(c).kind;
                const QVariant v = row.value(c);
                SheetError e;
                if (const auto num = numericValue(kind, v)) {
                    const XlsWriter::Style st = kind == ColumnKind::Float ? XlsWriter::Fixed2
                        : kind == ColumnKind::DateTime                    ? XlsWriter::DateTime
                                                                          : XlsWriter::General;
                    e = book.writeNumber(r, quint16(c), kind == ColumnKind::Integer ? std::round(*num) : *num, st);
                } else {
                    const QString text = shownText(kind, v);
                    if (text.size() > kMaxCellChars)
                        return tooLongText(r + 1, table.columns.at(c).title, text.size());
                    if (!text.isEmpty())
                        e = book.writeString(r, quint16(c), text);
                }
                if (e)
                    return e;
            }
            ++r;
        }
        if (SheetError e = endOfRows(table))
            return e;
    }
    return writeViaTarget(path, [&](const QString &file) { return book.save(file); });
}

namespace {

SheetError lxwFailure(lxw_error err, const QString &path)
{
    if (err == LXW_ERROR_CREATING_XLSX_FILE)
        return SheetError::make(SheetError::CannotCreate,
                                cannotCreateMessage(path, QString::fromUtf8(lxw_strerror(err))));
    return SheetError::make(SheetError::WriteFailed, writeFailedMessage(path, QString::fromUtf8(lxw_strerror(err))));
}

} // namespace

SheetError writeXlsx(const ExportTable &table, const QString &path)
{
    if (table.columns.size() > LXW_COL_MAX)
        return tooManyColumns(QStringLiteral("Excel电子表格(.xlsx)"), LXW_COL_MAX);
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        const QByteArray fileName = QFile::encodeName(file);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(fileName.constData(), &options);
        if (!wb)
            return SheetError::make(SheetError::CannotCreate,
                                    cannotCreateMessage(file, QStringLiteral("无法建立工作簿")));
        const QByteArray sheetName = (table.sheetName.isEmpty() ? QStringLiteral("Sheet1") : table.sheetName).toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.constData());
        lxw_format *fTitle = workbook_add_format(wb);
        format_set_bold(fTitle);
        lxw_format *fFixed2 = workbook_add_format(wb);
        format_set_num_format(fFixed2, "0.00");
        lxw_format *fDate = workbook_add_format(wb);
        format_set_num_format(fDate, "yyyy-mm-dd hh:mm:ss");
        if (!ws || !fTitle || !fFixed2 || !fDate) {
            lxw_workbook_free(wb);
            return SheetError::make(SheetError::WriteFailed, writeFailedMessage(file, QStringLiteral("内存不足")));
        }
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            const ExportColumn &col = table.columns.at(c);
            int width = std::clamp(displayWidth(col.title) + 2, 9, 60);
            if (col.kind == ColumnKind::DateTime)
                width = std::max(width, 20);
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
        auto writeText = [&](lxw_row_t r, lxw_col_t c, const QString &text, lxw_format *f) -> lxw_error {
            QString t = text.left(kMaxCellChars);
            if (t.size() == kMaxCellChars && t.back().isHighSurrogate())
                t.chop(1);
            QByteArray utf8 = t.toUtf8();
            return worksheet_write_string(ws, r, c, utf8.constData(), f);
        };
        lxw_error err = LXW_NO_ERROR;
        for (qsizetype c = 0; c < table.columns.size() && err == LXW_NO_ERROR; ++c)
            err = writeText(0, lxw_col_t(c), table.columns.at(c).title, fTitle);
        SheetError failure;
        if (err == LXW_NO_ERROR && table.rows) {
            QVariantList row;
            lxw_row_t r = 1;
            for (;;) {
                row.clear();
                if (!table.rows(row))
                    break;
                if (r >= LXW_ROW_MAX) {
                    failure = SheetError::make(SheetError::TooManyRows,
                                               QStringLiteral("Excel电子表格(.xlsx)每个工作表最多只能保存%1行，"
                                                              "要导出的数据超过了这个行数，请改用.csv格式")
                                                   .arg(LXW_ROW_MAX));
                    break;
                }
                for (qsizetype c = 0; c < table.columns.size() && err == LXW_NO_ERROR; ++c) {
                    const ColumnKind kind = table.columns.at(c).kind;
                    const QVariant v = row.value(c);
                    if (const auto num = numericValue(kind, v)) {
                        lxw_format *f = kind == ColumnKind::Float ? fFixed2 : kind == ColumnKind::DateTime ? fDate : nullptr;
                        err = worksheet_write_number(ws, r, lxw_col_t(c),
                                                     kind == ColumnKind::Integer ? std::round(*num) : *num, f);
                    } else {
                        const QString text = shownText(kind, v);
                        if (text.size() > kMaxCellChars) {
                            failure = tooLongText(qint64(r) + 1, table.columns.at(c).title, text.size());
                            break;
                        }
                        if (!text.isEmpty())
                            err = writeText(r, lxw_col_t(c), text, nullptr);
                    }
                }
                if (err != LXW_NO_ERROR || failure)
                    break;
                ++r;
            }
            if (!failure && err == LXW_NO_ERROR)
                failure = endOfRows(table);
        }
        if (failure || err != LXW_NO_ERROR) {
            lxw_workbook_free(wb);
            return failure ? failure : lxwFailure(err, file);
        }
        err = workbook_close(wb);
        if (err != LXW_NO_ERROR)
            return lxwFailure(err, file);
        return SheetError{};
    });
}

} // namespace tabulon::spreadsheet
