#pragma once

#include <QString>
#include <QTime>

// The main window's settings from Option.ini, with the system's defaults.
struct MainSettings {
    int fontSize = 9;
    int fontColor = 0;
    QString fontName = QStringLiteral("仿宋_GB2312");
    bool backdropOnly = false;
    int backdropColor = 16579836;
    QString picturePath;
    int beginColor = 15513994;
    int endColor = 16777215;
    bool shutdownEnabled = false;
    QTime shutdownTime;
    bool clearScreen = false;
    QString titleText = QStringLiteral("Tabulon平台");
    QString recentRowCount = QStringLiteral("300");
    // The toolbar's hot keys for the whole desktop (key grabs that take the
    // keys from every other program) instead of only while the program has
    // the focus.
    bool globalHotKeys = false;

    // Reads the file; a missing file, section or key gives the default.
    static MainSettings read(const QString& optionIni, const QString& appDir);
};
