#include "StartFailure.h"

#include "platform/ui/UiServices.h"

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
    case TDM::StartResult::DatabaseFailed:
        ui().message(nullptr, QStringLiteral("系统初始化失败！") + QStringLiteral("\n\n") + dm.startFailureDetail(), caption);
        return;
    }
}
