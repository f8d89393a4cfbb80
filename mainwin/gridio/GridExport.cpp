#include "GridExport.h"

#include "LastFolder.h"
#include "WorkProgress.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "platform/ui/UiServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>

namespace GridExport {

using namespace tabulon::spreadsheet;

QString Entry::filter() const
{
    return label + QStringLiteral(" (*.") + formatExtension(format) + ')';
}

const QList<Entry>& entries()
{
    static const QList<Entry> list{
        {QStringLiteral("电子表格"), ExportFormat::Xls},
        {QStringLiteral("文本格式"), ExportFormat::Csv},
        {QStringLiteral("网页格式"), ExportFormat::Htm},
        {QStringLiteral("文本格式"), ExportFormat::Rtf},
        {QStringLiteral("记事本格式"), ExportFormat::Txt},
        {QStringLiteral("电子表格 2007"), ExportFormat::Xlsx},
    };
    return list;
}

QString dialogTitle()
{
    return QStringLiteral("请输入保存的电子表格文件名称");
}

QString dialogFilter()
{
    QStringList parts;
    for (const Entry& e : entries())
        parts << e.filter();
    return parts.join(QStringLiteral(";;"));
}

Entry entryForFilter(const QString& filter)
{
    for (const Entry& e : entries())
        if (e.filter() == filter)
            return e;
    for (const Entry& e : entries())
        if (filter.contains(QStringLiteral("*.") + formatExtension(e.format) + ')'))
            return e;
    return entries().first();
}

ExportFormat formatForName(const QString& chosen, ExportFormat entryFormat)
{
    return formatFromExtension(QFileInfo(chosen).suffix()).value_or(entryFormat);
}

QString outputName(const QString& chosen, ExportFormat format)
{
    const QString ext = formatExtension(format);
    if (chosen.right(ext.size()).compare(ext, Qt::CaseInsensitive) == 0
        || formatFromExtension(QFileInfo(chosen).suffix()) == format) // .html for .htm
        return chosen;
    return chosen + '.' + ext;
}

QString templatePath(const TDM& dm)
{
    return dm.appFile(QStringLiteral("\\files\\工作表.xls"));
}

SheetError writeGrid(const QString& connection, const QTableView* grid, const QString& statement,
                     const QHash<QString, FieldType>& fieldTypes, const QString& path, ExportFormat format,
                     QWidget* progressParent, int expectedRows)
{
    const QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model)
        return SheetError::make(SheetError::BadArgument, QStringLiteral("表格中没有可以导出的数据"));

    // The visible columns in the order the grid shows them; grid column k is
    // column k of the statement (the grid's models never move columns).
    TableExport::Source source{connection, statement, {}, fieldTypes};
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            source.columns.append({logical, model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString()});
    }
    WorkProgress progress(progressParent, QStringLiteral("导出"),
                          QStringLiteral("正在导出到%1…").arg(QDir::toNativeSeparators(path)), expectedRows);
    return TableExport::write(source, path, format, [&](int rows) {
        progress.tick(rows);
        return !progress.cancelled();
    });
}

bool run(QWidget* parent, const Request& r)
{
    if (!r.grid || !r.database)
        return false;
    const QString optionIni = r.database->appFile(QStringLiteral("\\Option.ini"));
    const QString dir = LastFolder::read(optionIni, LastFolder::exportKey());
    QString selected = entries().first().filter();
    QString chosen = ui().saveFileName(parent, dialogTitle(), QDir(dir).filePath(r.defaultName), dialogFilter(), &selected);
    if (chosen.trimmed().isEmpty())
        return false;
    // The dialog's default extension: a name typed without one gets the chosen entry's;
    // an extension typed that names an export format chooses that format.
    const ExportFormat entryFormat = entryForFilter(selected).format;
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += '.' + formatExtension(entryFormat);
    const ExportFormat format = formatForName(chosen, entryFormat);
    // The folder is kept for the next export; a settings file that cannot be
    // written costs only that.
    LastFolder::remember(optionIni, LastFolder::exportKey(), chosen);

    // With the count known beforehand, a format too small for the rows is refused
    // before anything is asked or written.
    if (const auto limit = recordLimit(format); limit && r.expectedRows > *limit) {
        ui().error(parent, tooManyRecords(format).message);
        return false;
    }

    if (QFileInfo::exists(chosen)
        && ui().message(parent, QStringLiteral("文件已经存在是不是要替换这个文件？"), QStringLiteral("提示！"),
                        UiServices::Buttons::OkCancel, UiServices::Icon::Information)
               != UiServices::Answer::Ok)
        return false;

    // When the format's file gets another name, the delivered workbook goes under
    // the chosen name and stays there beside it; a failed copy is no failure.
    // Under the chosen name itself the export replaces the file only once it is
    // complete, so a failed export leaves the earlier file as it was.
    const QString output = outputName(chosen, format);
    const QString blank = templatePath(*r.database);
    if (output != chosen && QFileInfo::exists(blank)
        && QFileInfo(blank).canonicalFilePath() != QFileInfo(chosen).canonicalFilePath()) {
        QFile::remove(chosen);
        QFile::copy(blank, chosen);
    }

    const SheetError e = writeGrid(r.database->connectionName(), r.grid, r.statement, r.fieldTypes, output, format, parent, r.expectedRows);
    if (e) {
        if (e.code != SheetError::Cancelled)
            ui().error(parent, e.message);
        return false;
    }

    auto log = [&]() {
        try {
            r.database->WriteLog(r.operatorName, r.logWord, r.logText);
            return true;
        } catch (const DbError& err) {
            ui().error(parent, err.message());
            return false;
        }
    };
    if (r.statusFlash) {
        r.statusFlash(chosen);
        return log();
    }
    const bool logged = log();
    ui().message(parent, QStringLiteral("导出成功!"), QStringLiteral("提示"), UiServices::Buttons::Ok,
                 UiServices::Icon::Information);
    return logged;
}

} // namespace GridExport
