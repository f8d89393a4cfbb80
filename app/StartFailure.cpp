/*
 * Shows the message of a failed start; Ok shows nothing, and only a failed connection gets the
 * warning icon.
 */
#include "StartFailure.h"

#include "platform/ui/UiServices.h"

void showStartFailure(const TDM& dm, TDM::StartResult r)
{
    if (r == TDM::StartResult::Ok)
        return;
    const bool warning = r == TDM::StartResult::ConnectFailed;
    ui().message(nullptr, dm.startFailureMessage(r), QStringLiteral("严重错误！"), UiServices::Buttons::Ok,
                 warning ? UiServices::Icon::Warning : UiServices::Icon::None);
}
