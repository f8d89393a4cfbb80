// The menu dispatch: every item of the menu tree runs GroupItemClick with its
// caption. The caption is compared, exactly and case-sensitively, with the
// fixed captions below in order; the first match runs. Any other caption is
// the name of a user table and opens the record editor on it.
//
// Each row is one caption and its action. A dialog row names its window
// class with showStyled<Class> (the common look, the caption as title).
#include "DispatchActions.h"

#include "admin/TAboutFrm.h"
#include "admin/TBackUpFrm.h"
#include "admin/TBeginSysFrm.h"
#include "admin/TCompressFrm.h"
#include "admin/TSetSysFrm.h"
#include "db/DbError.h"
#include "fuelmon/console/TAAFrm.h"
#include "fuelmon/console/TSetCountToZeroFrm.h"
#include "mainwin/TMainForm.h"
#include "tabledesign/designer/TCteateTabFrm.h"
#include "users/TPasswordFrm.h"

#include <QMdiArea>
#include <QStringView>

using namespace DispatchActions;

namespace {

using Action = void (*)(const QString& caption);

struct Row {
    QStringView caption;
    Action action;
};

// These captions leave an open record editor open.
const Row kKeepEditor[] = {
    {u"付油监控", showModal<TAAFrm>},
    {u"记事本", startTextEditor},
    {u"计算器", startCalculator},
    {u"关于", showBorderless<TAboutFrm>},
    {u"帮助", pressHelpButton},
};

// From "累计数据清零" on, the open record editor is closed first.
const Row kCloseEditorFirst[] = {
    {u"累计数据清零", showStyled<TSetCountToZeroFrm>},
    {u"1建立系统表格", showStyled<TCteateTabFrm>},
    {u"修改密码", showStyled<TPasswordFrm>},
    {u"连接数据库", startConnectionTool},
    {u"系统参数", showStyled<TSetSysFrm>},
    {u"初始化数据库", showStyled<TBeginSysFrm>},
    {u"备份数据库", showStyled<TBackUpFrm>},
    {u"恢复数据库", startRestoreAndEnd},
    {u"压缩数据库", showStyled<TCompressFrm>},
};

// Runs the row of the caption, if there is one.
template <std::size_t N>
bool runRow(const Row (&rows)[N], const QString& caption)
{
    for (const Row& row : rows) {
        if (caption == row.caption) {
            row.action(caption);
            return true;
        }
    }
    return false;
}

} // namespace

void TDM::GroupItemClick(const QString& caption)
{
    // Runs from a menu click: a failure is shown here, it must not leave the slot.
    try {
        if (runRow(kKeepEditor, caption))
            return;
        CloseEditor();
        if (runRow(kCloseEditorFirst, caption))
            return;
        openEditor(caption);
    } catch (const DbError& e) {
        ui().error(MainForm, e.message());
    }
}

void TDM::CloseEditor()
{
    if (MainForm && !MainForm->mdiArea()->subWindowList().isEmpty())
        MainForm->mdiArea()->closeAllSubWindows();
}
