// Restore: replaces the database with the contents of a backup file. It lives
// in the subdirectory Restore of the main program and reads Para.wdv from there.
#include "TForm1.h"
#include "platform/AppPaths.h"
#include "platform/ui/QtTranslations.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installQtChineseTranslations(&app);
    QApplication::setApplicationName(QStringLiteral("备份文件恢复"));
    TForm1 form(AppPaths::programDir());
    // The main program's 恢复数据库 asks to be started again after a restore.
    form.setStartMainAfterRestore(QCoreApplication::arguments().contains(QStringLiteral("--start-main")));
    // The undo of a restore names the backup to restore.
    const QString file = TForm1::fileArgument(QCoreApplication::arguments());
    if (!file.isEmpty())
        form.setRestoreFile(file);
    form.show();
    if (!form.FormShow())
        return 1;
    return app.exec();
}
