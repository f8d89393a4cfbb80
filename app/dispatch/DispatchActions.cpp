/*
 * Free functions for menu rows that start outside programs, press the help button or open the
 * record editor. They work through the globals MainForm and DM rather than through held
 * references. A program that fails to start is reported in a message box over the main window.
 */
#include "DispatchActions.h"

#include "OutsidePrograms.h"
#include "db/DbError.h"
#include "editor/TTabulonFrm.h"
#include "platform/AppPaths.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QToolButton>

namespace DispatchActions {

namespace {

QWidget* mainWindow()
{
    return MainForm;
}

// Only a failed start is reported, in an OK-only box titled 提示 owned by MainForm, which may be
// null here.
void start(const QString& program, const QStringList& args, const QString& failure)
{
    if (!Shell::instance().startProgram(program, args))
        ui().message(mainWindow(), failure, QStringLiteral("提示"), UiServices::Buttons::Ok);
}

QString optionIni()
{
    return DM->appFile(QStringLiteral("\\Option.ini"));
}

} // namespace

void startTextEditor(const QString&)
{
    const OutsidePrograms::Command c = OutsidePrograms::textEditor(optionIni());
    start(c.program, c.args, QStringLiteral("缺少记事本“notepad.exe”文件！"));
}

void startCalculator(const QString&)
{
    const OutsidePrograms::Command c = OutsidePrograms::calculator(optionIni());
    start(c.program, c.args, QStringLiteral("缺少计算器“calc.exe”文件！"));
}

void startConnectionTool(const QString&)
{
    start(AppPaths::join(DM->AppDir, QStringLiteral("\\SetDataBaseConnection\\SetDataBaseConnection")), {},
          QStringLiteral("缺少文件“SetDataBaseConnection.exe”！"));
}

// Restore is started first, and this program ends whether or not it started; with no main window
// the application quits directly instead.
void startRestoreAndEnd(const QString&)
{
    start(AppPaths::join(DM->AppDir, QStringLiteral("\\Restore\\Restore")), {}, QStringLiteral("缺少文件“Restore.exe”！"));
    if (MainForm)
        MainForm->closeWithoutQuestion();
    else
        QApplication::quit();
}

void pressHelpButton(const QString&)
{
    if (MainForm)
        if (QToolButton* help = MainForm->toolButton(QStringLiteral("HelpBtn1")))
            help->click();
}

void openEditor(const QString& caption)
{
    // Without a main window nothing is set or opened.
    if (!MainForm)
        return;
    // The names are set before opening, e.g. caption 油品 gives Bd_油品 and Bsys_油品; they stay set
    // even when opening throws.
    MainForm->CurrentTable = QStringLiteral("Bd_") + caption;
    MainForm->CurrentDefTable = QStringLiteral("Bsys_") + caption;
    try {
        TTabulonFrm::openInMainWindow(caption);
    } catch (const DbError& e) {
        ui().error(MainForm, e.message());
    }
}

} // namespace DispatchActions
