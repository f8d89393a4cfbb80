/*
 * Holds the toolbar's eighteen buttons as one static list, built on the first call and shared by
 * reference afterwards. Each entry gives the component name, caption, hint and the right needed.
 * Login, the four record-navigation buttons, refresh, help and exit carry an empty right, so they
 * need none.
 */
#include "ToolbarCommands.h"

const QList<ToolbarCommand>& toolbarCommands()
{
    // A function-local static is initialised once, thread-safely since C++11; entries run left to
    // right on the toolbar. Where a right is set it equals the caption, e.g. 保存 needs the right
    // 保存. HelpBtn1 is the name MenuDispatch clicks for 帮助.
    static const QList<ToolbarCommand> commands{
        {QStringLiteral("BtnSecurity"), QStringLiteral("登录"), QStringLiteral("快捷键Ctrl+1"), {}},
        {QStringLiteral("FirstRecordBtn"), QStringLiteral("第一条"), QStringLiteral("复制第一条数据到编辑区 快捷键F1"), {}},
        {QStringLiteral("PreviousRecordBtn1"), QStringLiteral("上一条"), QStringLiteral("复制上一条数据到编辑区  快捷键F2"), {}},
        {QStringLiteral("NextRecordBtn1"), QStringLiteral("下一条"), QStringLiteral("复制下一条数据到编辑区  快捷键F3"), {}},
        {QStringLiteral("LastRecordBtn1"), QStringLiteral("末条"), QStringLiteral("复制最后一条数据到编辑区  快捷键F4"), {}},
        {QStringLiteral("EditBtn1"), QStringLiteral("添加"), QStringLiteral("快捷键Ctrl+Enter"), QStringLiteral("添加")},
        {QStringLiteral("RecycleBtn1"), QStringLiteral("删除"), QStringLiteral("快捷键Ctrl+Delete"), QStringLiteral("删除")},
        {QStringLiteral("BtnRecycle"), QStringLiteral("删除集"), QStringLiteral("快捷键F8"), QStringLiteral("删除集")},
        {QStringLiteral("SaveBtn1"), QStringLiteral("保存"), QStringLiteral("快捷键Ctrl+S"), QStringLiteral("保存")},
        {QStringLiteral("ViewBtn1"), QStringLiteral("查询"), QStringLiteral("快捷键Ctrl+Z"), QStringLiteral("查询")},
        {QStringLiteral("BtnViewList"), QStringLiteral("汇总"), QStringLiteral("快捷键Ctrl+T"), QStringLiteral("汇总")},
        {QStringLiteral("ExportBtn1"), QStringLiteral("导出"), QStringLiteral("快捷键Ctrl+O"), QStringLiteral("导出")},
        {QStringLiteral("BtnViewIcons"), QStringLiteral("导入"), QStringLiteral("快捷键Ctrl+I"), QStringLiteral("导入")},
        {QStringLiteral("PrintBtn1"), QStringLiteral("打印"), QStringLiteral("快捷键Ctrl+P"), QStringLiteral("打印")},
        {QStringLiteral("BtnPrintPreview"), QStringLiteral("设计"), QStringLiteral("设计报表打印格式"), QStringLiteral("设计")},
        {QStringLiteral("BtnRefresh"), QStringLiteral("刷新"), QStringLiteral("快捷键F5"), {}},
        {QStringLiteral("HelpBtn1"), QStringLiteral("帮助"), QStringLiteral("获取帮助信息"), {}},
        {QStringLiteral("BtnExit"), QStringLiteral("退出"), QStringLiteral("快捷键F11"), {}},
    };
    // The list is static, so the reference stays valid for the whole run.
    return commands;
}
