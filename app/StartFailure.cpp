#include "StartFailure.h"

#include "platform/ui/UiServices.h"

namespace {
const QString kCreateHint = QStringLiteral("如果要新建数据库，请用参数 --create 启动本程序。");
}

void showStartFailure(const TDM& dm, TDM::StartResult r)
{
    const QString caption = QStringLiteral("严重错误！");
    switch (r) {
    case TDM::StartResult::Ok:
        return;
    case TDM::StartResult::ParaMissing:
        ui().message(nullptr, QStringLiteral("数据配置文件没有找到,系统初始化失败！"), caption);
        return;
    case TDM::StartResult::ParaUnreadable:
        ui().message(nullptr, QStringLiteral("系统初始化失败！"), caption);
        return;
    case TDM::StartResult::ConnectFailed:
        ui().message(nullptr, TDM::connectionFailureMessage(dm.ServerName, TDM::supportEmail()), caption,
                     UiServices::Buttons::Ok, UiServices::Icon::Warning);
        return;
    case TDM::StartResult::DatabaseMissing:
        ui().message(nullptr,
                     QStringLiteral("数据库文件没有找到,系统初始化失败！") + QStringLiteral("\n\n") + dm.startFailureDetail()
                         + QStringLiteral("\n\n") + kCreateHint,
                     caption);
        return;
    case TDM::StartResult::DatabaseEmpty:
        ui().message(nullptr,
                     QStringLiteral("数据库中没有本系统的表格,系统初始化失败！") + QStringLiteral("\n\n") + dm.startFailureDetail()
                         + QStringLiteral("\n\n") + kCreateHint,
                     caption);
        return;
    case TDM::StartResult::DatabaseFailed:
        ui().message(nullptr, QStringLiteral("系统初始化失败！") + QStringLiteral("\n\n") + dm.startFailureDetail(), caption);
        return;
    }
}
