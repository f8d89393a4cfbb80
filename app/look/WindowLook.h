#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The main window's font and colours, which dialogs and editors copy.
struct WindowLook {
    QString fontName = QStringLiteral("仿宋_GB2312");
    int fontSize = 9;
    QColor fontColor = Qt::black;
    QColor windowColor = Qt::white;

    // The main window's own font: the name and size, bold.
    QFont windowFont() const
    {
        QFont f(fontName, fontSize);
        f.setBold(true);
        return f;
    }
};
