// Each row of the dispatch is one caption and its action. A dialog row names
// its window class with showStyled<Class> (the common look, the caption as title).
#include "MenuDispatch.h"

#include "OutsidePrograms.h"
#include "admin/TAboutFrm.h"
#include "admin/TBackUpFrm.h"
#include "admin/TBeginSysFrm.h"
#include "admin/TCompressFrm.h"
#include "admin/TUndoFrm.h"
#include "admin/TSetSysFrm.h"
#include "app/TDM.h"
#include "app/look/CommonLook.h"
#include "db/DbError.h"
#include "editor/TTabulonFrm.h"
#include "fuelmon/console/TAAFrm.h"
#include "fuelmon/console/TSetCountToZeroFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/AppPaths.h"
#include "platform/Shell.h"
#include "platform/ui/UiServices.h"
#include "tabledesign/designer/TCteateTabFrm.h"
#include "users/TPasswordFrm.h"

#include <QApplication>
#include <QMdiArea>
#include <QStringView>
#include <QToolButton>

namespace {

using Action = void (MenuDispatch::*)(const QString& caption);

// A caption paired with a member-function pointer; the caption views a u"" literal of static
// storage, so the tables stay valid for the whole run.
struct Row {
    QStringView caption;
    Action action;
};

// These captions leave an open record editor open.
const Row kKeepEditor[] = {
    {u"付油监控", &MenuDispatch::showModal<TAAFrm>},
    {u"记事本", &MenuDispatch::startTextEditor},
    {u"计算器", &MenuDispatch::startCalculator},
    {u"关于", &MenuDispatch::showBorderless<TAboutFrm>},
    {u"帮助", &MenuDispatch::pressHelpButton},
};

// From "累计数据清零" on, the open record editor is closed first.
const Row kCloseEditorFirst[] = {
    {u"累计数据清零", &MenuDispatch::showStyled<TSetCountToZeroFrm>},
    {u"1建立系统表格", &MenuDispatch::showStyled<TCteateTabFrm>},
    {u"修改密码", &MenuDispatch::showStyled<TPasswordFrm>},
    {u"连接数据库", &MenuDispatch::startConnectionTool},
    {u"系统参数", &MenuDispatch::showStyled<TSetSysFrm>},
    {u"初始化数据库", &MenuDispatch::showStyled<TBeginSysFrm>},
    {u"备份数据库", &MenuDispatch::showStyled<TBackUpFrm>},
    {u"恢复数据库", &MenuDispatch::startRestoreAndEnd},
    {u"压缩数据库", &MenuDispatch::showStyled<TCompressFrm>},
    {u"撤销", &MenuDispatch::showStyled<TUndoFrm>},
};

} // namespace

MenuDispatch::MenuDispatch(TDM& dm, TMainForm& mainForm) : m_dm(dm), m_main(mainForm) {}

void MenuDispatch::GroupItemClick(const QString& caption)
{
    // Scans one table in order and runs the first row whose caption equals the clicked one
    // exactly; true tells the caller the click was handled.
    auto runRow = [&](const auto& rows) {
        for (const Row& row : rows) {
            if (caption == row.caption) {
                (this->*row.action)(caption);
                return true;
            }
        }
        return false;
    };
    // Order matters: keep-editor rows are tried before anything closes, so 计算器 runs over an open
    // editor, while 备份数据库 runs only after CloseEditor. A caption in neither table falls through to
    // openEditor as a user table name, with any old editor already closed.
    try {
        if (runRow(kKeepEditor))
            return;
        CloseEditor();
        if (runRow(kCloseEditorFirst))
            return;
        openEditor(caption);
    } catch (const DbError& e) {
        ui().error(&m_main, e.message());
    }
}

void MenuDispatch::CloseEditor()
{
    // The check skips the call when no editor is open.
    if (!m_main.mdiArea()->subWindowList().isEmpty())
        m_main.mdiArea()->closeAllSubWindows();
}

template <class Dialog>
void MenuDispatch::showStyled(const QString& caption)
{
    // The dialog gets the main window both by reference and as a pointer; it lives on the stack
    // and is destroyed when showModal returns.
    Dialog dlg(m_main, &m_main);
    // Styling must come before showing, because StyleDialog fixes the size, centres the form and
    // hides it.
    StyleDialog(&dlg, caption, m_main.look());
    ui().showModal(&dlg);
}

template <class Dialog>
void MenuDispatch::showModal(const QString&)
{
    Dialog dlg(m_main, &m_main);
    ui().showModal(&dlg);
}

template <class Dialog>
void MenuDispatch::showBorderless(const QString&)
{
    Dialog dlg(m_main, &m_main);
    // Flags are set before showing, since changing them on a shown widget hides it.
    dlg.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui().showModal(&dlg);
}

void MenuDispatch::start(const QString& program, const QStringList& args, const QString& failure)
{
    if (!Shell::instance().startProgram(program, args))
        ui().message(&m_main, failure, QStringLiteral("提示"), UiServices::Buttons::Ok);
}

QString MenuDispatch::optionIni() const
{
    return m_dm.appFile(QStringLiteral("\\Option.ini"));
}

void MenuDispatch::startTextEditor(const QString&)
{
    const OutsidePrograms::Command c = OutsidePrograms::textEditor(optionIni());
    start(c.program, c.args, QStringLiteral("缺少记事本“notepad.exe”文件！"));
}

void MenuDispatch::startCalculator(const QString&)
{
    const OutsidePrograms::Command c = OutsidePrograms::calculator(optionIni());
    start(c.program, c.args, QStringLiteral("缺少计算器“calc.exe”文件！"));
}

void MenuDispatch::startConnectionTool(const QString&)
{
    start(AppPaths::join(m_dm.AppDir, QStringLiteral("\\SetDataBaseConnection\\SetDataBaseConnection")), {},
          QStringLiteral("缺少文件“SetDataBaseConnection.exe”！"));
}

void MenuDispatch::startRestoreAndEnd(const QString&)
{
    // Any answer but Ok leaves the program running with nothing started.
    if (ui().message(&m_main,
                     QStringLiteral("恢复数据库时本程序将退出，然后启动数据恢复程序。\n"
                                    "恢复成功后关闭数据恢复程序，本程序会重新启动。\n\n您确定要恢复数据库吗？"),
                     QStringLiteral("提示！"), UiServices::Buttons::OkCancel, UiServices::Icon::Information)
        != UiServices::Answer::Ok)
        return;
    // Restore starts this program again when it closes after a successful restore.
    start(m_dm.restoreProgram(), {QStringLiteral("--start-main")},
          QStringLiteral("缺少文件“Restore.exe”！"));
    // Reached even when Restore failed to start, after its failure message.
    m_main.closeWithoutQuestion();
}

void MenuDispatch::pressHelpButton(const QString&)
{
    // The toolbar's help button is found by its component name; without it the click does nothing.
    if (QToolButton* help = m_main.toolButton(QStringLiteral("HelpBtn1")))
        help->click();
}

void MenuDispatch::openEditor(const QString& caption)
{
    // E.g. caption 油品 gives Bd_油品 and Bsys_油品; both stay set if opening throws.
    m_main.session().CurrentTable = QStringLiteral("Bd_") + caption;
    m_main.session().CurrentDefTable = QStringLiteral("Bsys_") + caption;
    try {
        // A DbError here is shown at once and never reaches GroupItemClick's handler.
        TTabulonFrm::openIn(m_main, caption);
    } catch (const DbError& e) {
        ui().error(&m_main, e.message());
    }
}
