/*
 * Resolves the text editor and calculator commands. An Option.ini [Programs] setting wins and is
 * split into program and arguments. Otherwise the first candidate found on PATH is used, and
 * failing that the first candidate by bare name, leaving the start failure to the caller.
 */
#include "OutsidePrograms.h"

#include "platform/IniFile.h"

#include <QProcess>
#include <QStandardPaths>

namespace OutsidePrograms {

namespace {

const QString kSection = QStringLiteral("Programs");

Command fromIni(const QString& optionIni, const QString& key, const QStringList& candidates)
{
    const IniFile ini(optionIni);
    const QString setting = ini.readString(kSection, key).trimmed();
    // A blank or whitespace-only setting counts as absent.
    if (!setting.isEmpty())
        return fromSetting(setting);
    for (const QString& c : candidates)
        if (!QStandardPaths::findExecutable(c).isEmpty())
            return {c, {}};
    // With no candidate found the first name is still returned, so starting fails later and the
    // caller shows its message.
    return {candidates.first(), {}};
}

} // namespace

Command fromSetting(const QString& text)
{
    // Quotes group words, e.g. "my editor" -f x gives program my editor with arguments -f and x;
    // text yielding no words gives an empty Command.
    QStringList words = QProcess::splitCommand(text);
    if (words.isEmpty())
        return {};
    const QString program = words.takeFirst();
    return {program, words};
}

Command textEditor(const QString& optionIni)
{
    return fromIni(optionIni, QStringLiteral("TextEditor"),
                   {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("kwrite"),
                    QStringLiteral("kate"), QStringLiteral("mousepad"), QStringLiteral("pluma"), QStringLiteral("xed"),
                    QStringLiteral("featherpad"), QStringLiteral("leafpad")});
}

Command calculator(const QString& optionIni)
{
    return fromIni(optionIni, QStringLiteral("Calculator"),
                   {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("mate-calc"),
                    QStringLiteral("galculator"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")});
}

} // namespace OutsidePrograms
