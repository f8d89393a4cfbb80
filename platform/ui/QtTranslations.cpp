/*
 * Loads Qt's qtbase_zh_CN texts from Qt's translations folder; when loading fails the translator
 * is deleted and nothing is installed.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void installQtChineseTranslations(QCoreApplication* app)
{
    auto* translator = new QTranslator(app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app->installTranslator(translator);
    else
        delete translator;
}
