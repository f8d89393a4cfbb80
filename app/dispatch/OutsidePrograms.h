#pragma once

#include <QString>
#include <QStringList>

// The desktop programs behind the menu items "记事本" and "计算器". Option.ini
// names them in the section [Programs]:
//   TextEditor=<program and arguments>
//   Calculator=<program and arguments>
// Without a setting, the first of the usual desktop programs found on PATH.
namespace OutsidePrograms {

struct Command {
    QString program;
    QStringList args;
};

Command textEditor(const QString& optionIni);
Command calculator(const QString& optionIni);

// The program and its arguments from a setting's text; quotes group words.
Command fromSetting(const QString& text);

} // namespace OutsidePrograms
