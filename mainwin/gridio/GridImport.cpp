/*
 * Runs TableImport::importFile under a WorkProgress box that can cancel it. The report callback
 * shows the box early for files over 1 MiB while reading. When inserting starts, it switches the
 * label and sets the total. After that it ticks with the thousandths it receives. Each callback
 * answers whether to go on, so a cancel stops the import at the next report.
 */
#include "GridImport.h"

#include "WorkProgress.h"

#include <QFileInfo>

namespace GridImport {

QString dialogTitle()
{
    return QStringLiteral("请选择一个数据格式完整并且在Sheet1的电子表格文件");
}

QString dialogFilter()
{
    return QStringLiteral("电子表格 (*.xls *.xlsx *.csv)");
}

TableImport::Outcome importFile(const TableImport::Target& target, const QString& path,
                                const std::function<void()>& beforeCommit, QWidget* progressParent)
{
    const QString name = QFileInfo(path).fileName();
    WorkProgress progress(progressParent, QStringLiteral("导入"), QStringLiteral("正在读取%1…").arg(name));
    auto report = [&](TableImport::Stage stage, int done, int total) {
        if (stage == TableImport::Stage::Reading) {
            // Reading a large file is one long step: the box shows before it.
            if (QFileInfo(path).size() > (1 << 20))
                progress.showNow();
            return !progress.cancelled();
        }
        // Thousandths of the file read and stored.
        if (done == 0) {
            progress.setLabel(QStringLiteral("正在导入%1…").arg(name));
            progress.setTotal(total);
            return !progress.cancelled();
        }
        progress.tick(done);
        return !progress.cancelled();
    };
    return TableImport::importFile(target, path, beforeCommit, report);
}

} // namespace GridImport
