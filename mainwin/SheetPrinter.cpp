/*
 * Prints one sheet by copying the workbook into a temporary folder with writeSingleSheetCopy, then
 * running the spreadsheet program found on PATH headless on that copy for the default printer.
 * Callers go through instance(), which returns the printer set by setInstance, or else a
 * function-local OfficeSheetPrinter. printSheet checks for the program, then for printers, then
 * makes the copy, then starts the process. It polls the process while pumping events, so the
 * progress dialog can cancel it. A default Result means printed.
 */
#include "SheetPrinter.h"

#include "SingleSheetCopy.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Not owned: whoever installs a printer must keep it alive until setInstance(nullptr).
SheetPrinter* g_override = nullptr;
// 180000 ms is three minutes, counted as 50 ms per polling pass rather than by the clock.
constexpr int kTimeoutMs = 180000;

} // namespace

SheetPrinter& SheetPrinter::instance()
{
    static OfficeSheetPrinter office;
    return g_override ? *g_override : office;
}

void SheetPrinter::setInstance(SheetPrinter* printer)
{
    g_override = printer;
}

QString OfficeSheetPrinter::program()
{
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QStringList OfficeSheetPrinter::printArguments(const QString& file, const QString& printer)
{
    // A profile of its own: the program then runs apart from one the user has
    // open, and ends only when it has printed.
    const QString profile = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                            + QStringLiteral("/office-print-profile");
    // The profile folder is passed as a file URL, the form -env:UserInstallation takes.
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck")};
    if (printer.isEmpty())
        args << QStringLiteral("-p");
    else
        args << QStringLiteral("--pt") << printer;
    args << file;
    return args;
}

SheetPrinter::Result OfficeSheetPrinter::printSheet(const QString& workbook, int sheetIndex)
{
    const QString office = program();
    if (office.isEmpty())
        return {Outcome::NoProgram,
                QStringLiteral("没有找到打印工作表所用的电子表格程序（LibreOffice），工作表未打印！")};
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return {Outcome::NoPrinter, QStringLiteral("没有可用的打印机，工作表未打印！")};

    QTemporaryDir dir;
    if (!dir.isValid())
        return {Outcome::Failed, QStringLiteral("无法建立临时文件夹：%1").arg(dir.errorString())};
    // The copy lives in dir, which removes itself with the copy when printSheet returns.
    const QString copy = dir.filePath(QFileInfo(workbook).fileName());
    QString error;
    if (!writeSingleSheetCopy(workbook, copy, sheetIndex, &error))
        return {Outcome::Failed, error};

    QProcess process;
    // Merged channels let readAll at the end report the program's error output as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(office, printArguments(copy, QPrinterInfo::defaultPrinterName()));
    if (!process.waitForStarted())
        return {Outcome::Failed, QStringLiteral("无法启动“%1”：%2").arg(office, process.errorString())};

    // A range of 0 to 0 shows a busy bar, and the 500 ms minimum duration keeps quick prints from
    // showing the window at all.
    QProgressDialog progress(QStringLiteral("正在打印工作表，请稍候..."), QStringLiteral("取消"), 0, 0,
                             QApplication::activeWindow());
    progress.setObjectName(QStringLiteral("SheetPrintProgress"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    int waited = 0;
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(50);
        QApplication::processEvents();
        waited += 50;
        // Cancelation is checked again after the kill, to choose between the canceled and
        // timed-out messages.
        if (progress.wasCanceled() || waited >= kTimeoutMs) {
            process.kill();
            process.waitForFinished();
            return {Outcome::Failed, progress.wasCanceled() ? QStringLiteral("工作表的打印已取消。")
                                                            : QStringLiteral("电子表格程序没有在规定时间内完成打印。")};
        }
    }
    // A crash or a non-zero exit code is a failure, reported with the program's trimmed output.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {Outcome::Failed, QStringLiteral("工作表打印失败：%1")
                                     .arg(QString::fromLocal8Bit(process.readAll()).trimmed())};
    return {};
}
