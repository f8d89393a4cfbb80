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

// The framework's name of the method a preference names, by the name shown to
// users or the framework's own name (letter case ignored); empty when the
// preference is empty or names none of the methods.
QString idFor(const QString& preferred, const QList<Entry>& methods);

// Makes the preferred method the current one of the box that has the focus,
// where Fcitx 5 runs and has that method (its controller's SetCurrentIM);
// does nothing, and says nothing, otherwise. True when the switch was asked for.
bool select(const QString& preferred);

} // namespace InputMethods
