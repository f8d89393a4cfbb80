// "帮助": the help document beside the program, opened with the desktop's viewer.
#include "TMainForm.h"

#include "app/TDM.h"
#include "platform/Shell.h"
#include "platform/ui/UiServices.h"

#include <QFileInfo>

void TMainForm::HelpBtn1Click()
{
    const QString document = m_dm.appFile(QStringLiteral("\\帮助文件.pdf"));
    if (!QFileInfo::exists(document) || !Shell::instance().openDocument(document))
        ui().message(this, QStringLiteral("缺少“帮助文件.pdf”文件！"), QStringLiteral("提示"));
}
