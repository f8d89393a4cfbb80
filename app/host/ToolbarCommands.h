#pragma once

#include <QString>
#include <QList>

// The toolbar's buttons, left to right: component name, caption, hint, and the
// right a user needs to see it (empty: always shown).
struct ToolbarCommand {
    QString objectName;
    QString caption;
    QString hint;
    QString right;
};

const QList<ToolbarCommand>& toolbarCommands();
