#pragma once

#include <QList>
#include <QString>

// The input methods installed for the desktop user, as the input-method
// framework reports them (Fcitx 5 over the session bus: the methods of the
// current group). Empty where no framework runs.
namespace InputMethods {

struct Entry {
    QString id;     // the framework's name for it ("pinyin")
    QString name;   // the name shown to users ("拼音")
};

QList<Entry> installed();
QStringList installedNames();

} // namespace InputMethods
