// Tabulon: the program entry. The data module comes first, then the main window.
#include "admin/BackupFailureNotice.h"
#include "app/StartFailure.h"
#include "app/TDM.h"
#include "app/dispatch/MenuDispatch.h"
#include "mainwin/TMainForm.h"
#include "platform/AppPaths.h"
#include "platform/ui/QtTranslations.h"
#include "users/TLoginFrm.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installQtChineseTranslations(&app);
    QApplication::setApplicationName(QStringLiteral("TabulonSys"));
    QApplication::setApplicationDisplayName(QStringLiteral("TabulonSys"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tabulon")));   // installed with the desktop entry

    // --create: lay out the delivered database where it is missing (first run).
    TDM dm(AppPaths::programDir());
    const TDM::StartResult started = dm.startUp(QApplication::arguments().contains(QStringLiteral("--create")));
    if (started != TDM::StartResult::Ok) {
        showStartFailure(dm, started);
        return 1;
    }

    TMainForm mainForm(dm);
    MenuDispatch dispatch(dm, mainForm);
    mainForm.setItemHandler([&dispatch](const QString& caption) { dispatch.GroupItemClick(caption); });
    QObject::connect(&mainForm, &TMainForm::firstShown, &mainForm, [&mainForm] {
        TLoginFrm::showLogin(mainForm);
        ShowBackupFailure(mainForm);   // a scheduled backup that failed since the last start
    });
    mainForm.show();
    return app.exec();
}
