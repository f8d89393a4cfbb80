/*
 * Builds MainSettings from the INI file key by key. Each read passes the struct's own default as
 * the fallback, so a missing key keeps that default. Only the picture path and the shutdown time
 * fall back to values computed here.
 */
#include "MainSettings.h"

#include "platform/AppPaths.h"
#include "platform/IniFile.h"

MainSettings MainSettings::read(const QString& optionIni, const QString& appDir)
{
    const IniFile ini(optionIni);
    MainSettings s;
    s.fontSize = ini.readInteger(QStringLiteral("Font"), QStringLiteral("Size"), s.fontSize);
    s.fontColor = ini.readColor(QStringLiteral("Font"), QStringLiteral("Color"), s.fontColor);
    s.fontName = ini.readString(QStringLiteral("Font"), QStringLiteral("Name"), s.fontName);
    s.backdropOnly = ini.readBool(QStringLiteral("backdrop"), QStringLiteral("backdrop"), s.backdropOnly);
    s.backdropColor = ini.readColor(QStringLiteral("backdrop"), QStringLiteral("backdropcolor"), s.backdropColor);
    // The fallback picture lies under the program directory, joined with the backslash-separated
    // relative path.
    s.picturePath = ini.readString(QStringLiteral("Picture"), QStringLiteral("Path"),
                                   AppPaths::join(appDir, QStringLiteral("\\Picture\\image1.jpg")));
    s.beginColor = ini.readColor(QStringLiteral("Inccolor"), QStringLiteral("begincolor"), s.beginColor);
    s.endColor = ini.readColor(QStringLiteral("Inccolor"), QStringLiteral("endcolor"), s.endColor);
    s.shutdownEnabled = ini.readBool(QStringLiteral("ExitWindows"), QStringLiteral("IfExit"), s.shutdownEnabled);
    // Older settings files hold a date and time here; only the time of day counts.
    s.shutdownTime = ini.readTimeOfDay(QStringLiteral("ExitWindows"), QStringLiteral("time"), QTime::currentTime());
    s.clearScreen = ini.readBool(QStringLiteral("ClearScreen"), QStringLiteral("ClearScreen"), s.clearScreen);
    s.titleText = ini.readString(QStringLiteral("标题"), QStringLiteral("标题"), s.titleText);
    s.recentRowCount = ini.readString(QStringLiteral("Formnum"), QStringLiteral("Num"), s.recentRowCount);
    s.globalHotKeys = ini.readBool(QStringLiteral("HotKey"), QStringLiteral("Global"), s.globalHotKeys);
    return s;
}
