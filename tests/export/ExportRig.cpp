/*
 * Helpers for the export tests, built on the shared application fixture. openEditor points the
 * session at a table pair and opens the record editor, and closeEditor destroys the editor windows
 * so the next open starts fresh. installTemplate and addSales prepare files and rows. gridTexts
 * captures what the grid shows, and readBack turns an exported file of any format into the same
 * shape, a title row followed by cell rows, so a test can compare the two directly.
 */
#include "ExportRig.h"

#include "app/TDM.h"
#include "db/Query.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QRegularExpression>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QtTest>

using namespace tabulon::spreadsheet;

namespace ExportRig {

TTabulonFrm* openEditor(AppFixture& app, const QString& name)
{
    TMainForm* form = app.mainForm();
    // Both session names must be set before openIn, because that call is given only the bare name.
    form->session().CurrentTable = QStringLiteral("Bd_") + name;
    form->session().CurrentDefTable = QStringLiteral("Bsys_") + name;
    TTabulonFrm* editor = TTabulonFrm::openIn(*form, name);
    if (editor)
        editor->buildNow();
    // What the main window said on its way up (no background picture in a test) is no part of a test.
    app.script().messages.clear();
    return editor;
}

void closeEditor(AppFixture& app)
{
    app.mainForm()->mdiArea()->closeAllSubWindows();
    // closeAllSubWindows leaves deletions pending, and flushing DeferredDelete destroys the closed
    // windows now, before the next editor is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void installTemplate(AppFixture& app)
{
    const QString source = qEnvironmentVariable("TABULON_SOURCE_DIR") + QStringLiteral("/platform/spreadsheet/templates/工作表.xls");
    QVERIFY(QDir(app.appDir()).mkpath(QStringLiteral("files")));
    // QFile::copy does not overwrite, so this succeeds only once per application directory. A
    // failed QVERIFY returns from this helper only, and the caller goes on.
    QVERIFY2(QFile::copy(source, app.appDir() + QStringLiteral("/files/工作表.xls")), qPrintable(source));
}

void addSales(AppFixture& app, int n)
{
    const QString c = app.dm().connectionName();
    QSqlDatabase db = QSqlDatabase::database(c, false);
    // All inserts run in one transaction. The statement is set once and only its parameters change
    // per row.
    db.transaction();
    Query q(c);
    q.setSql(QStringLiteral("insert into Bd_销售记录 (客户, 品名, 数量, 单价, 日期, 已结算, 备注, 创建日期)"
                            " values (:A, :B, :C, :D, :E, :F, :G, :H)"));
    for (int i = 0; i < n; ++i) {
        // For i = 1199: 品名 is 品名2 (1199 % 7), 数量 is 1199, 单价 is 299.75, 已结算 is 1 and 备注 is "01199"
        // (zero-padded to five digits).
        q.setParam(QStringLiteral("A"), QStringLiteral("客户%1").arg(i));
        q.setParam(QStringLiteral("B"), QStringLiteral("品名%1").arg(i % 7));
        q.setParam(QStringLiteral("C"), i);
        q.setParam(QStringLiteral("D"), i * 0.25);
        q.setParam(QStringLiteral("E"), QStringLiteral("2024-03-05 14:30:00"));
        q.setParam(QStringLiteral("F"), i % 2);
        q.setParam(QStringLiteral("G"), QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
        // Newer than the delivered rows, one second apart.
        q.setParam(QStringLiteral("H"), QDateTime(QDate(2030, 1, 1), QTime(0, 0)).addSecs(i));
        q.execSql();
    }
    db.commit();
}

// The header is walked in visual order and maps each position to its model column, skipping hidden
// sections, so the titles and cells match what is on screen. Only rowCount() rows are read, which
// are the rows the model has fetched so far.
QList<QStringList> gridTexts(const TTabulonFrm* editor)
{
    QList<QStringList> out;
    const QAbstractItemModel* m = editor->DBGrid1->model();
    const QHeaderView* h = editor->DBGrid1->horizontalHeader();
    QStringList titles;
    QList<int> columns;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (h->isSectionHidden(logical))
            continue;
        columns << logical;
        titles << m->headerData(logical, Qt::Horizontal).toString();
    }
    out << titles;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c : columns)
            row << m->index(r, c).data().toString();
        out << row;
    }
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {

// Only the first table in the document is read, because of the break below. Each cell's text is
// the selection from its first to its last cursor position, so text spanning several paragraphs
// inside a cell would carry Qt's paragraph separator.
QList<QStringList> htmlCells(const QString& path)
{
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(fileBytes(path)));
    QList<QStringList> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextCursor cursor(b);
        if (QTextTable* table = cursor.currentTable()) {
            for (int r = 0; r < table->rows(); ++r) {
                QStringList row;
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    QTextCursor from = cell.firstCursorPosition();
                    from.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    row << from.selectedText();
                }
                out << row;
            }
            break;
        }
    }
    return out;
}

// Cells of an RTF table: text between "\pard\intbl...  " and "\cell", rows ended by "\row".
QList<QStringList> rtfCells(const QString& path)
{
    const QString rtf = QString::fromLatin1(fileBytes(path));
    QList<QStringList> out;
    QStringList row;
    static const QRegularExpression token(QStringLiteral(R"(\\u(-?\d+)\?|\\([a-z]+)(-?\d+)? ?|\\([\\{}])|([{}])|([^\\{}\r\n]))"));
    QString cell;
    bool inTable = false;
    for (auto it = token.globalMatch(rtf); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1)) {
            int n = m.captured(1).toInt();
            cell += QChar(ushort(n < 0 ? n + 0x10000 : n));
        } else if (m.capturedLength(2)) {
            const QString word = m.captured(2);
            if (word == QLatin1String("intbl")) {
                // \intbl starts a cell's text and drops anything gathered before it. Plain chars
                // after \cell are ignored until the next \intbl.
                inTable = true;
                cell.clear();
            } else if (word == QLatin1String("cell")) {
                row << cell.trimmed();
                cell.clear();
                inTable = false;
            } else if (word == QLatin1String("row")) {
                out << row;
                row.clear();
            } else if (word == QLatin1String("line")) {
                cell += QLatin1Char('\n');
            }
        } else if (m.capturedLength(4)) {
            cell += m.captured(4);
        } else if (m.capturedLength(6) && inTable) {
            cell += m.captured(6);
        }
    }
    return out;
}

} // namespace

QList<QStringList> readBack(const QString& path, ExportFormat format)
{
    SheetData data;
    switch (format) {
    case ExportFormat::Xls:
    case ExportFormat::Xlsx:
    case ExportFormat::Csv: {
        // A SheetError tests true on failure. The message is only warned, and whatever data was
        // read is still returned, so the comparison in the test shows the mismatch.
        const SheetError e = format == ExportFormat::Xls ? readXls(path, data)
                             : format == ExportFormat::Xlsx ? readXlsx(path, data)
                                                            : readCsv(path, data);
        if (e)
            qWarning() << e.message;
        QList<QStringList> out{data.titles};
        out.append(data.rows);
        return out;
    }
    case ExportFormat::Txt: {
        QList<QStringList> out;
        // Lines end in CR LF, and empty lines are dropped. Each line splits on tabs into cells.
        for (const QString& line : QString::fromUtf8(fileBytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << line.split(QLatin1Char('\t'));
        return out;
    }
    case ExportFormat::Htm: return htmlCells(path);
    case ExportFormat::Rtf: return rtfCells(path);
    }
    // Reached only for a value outside the enumerators.
    return {};
}

} // namespace ExportRig
