#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the simulator was told on its command line.
struct SimOptions
{
    QString device;            // serial device or pseudo-terminal to open
    QList<QByteArray> replies; // reply texts without CR LF, in order
    int split = 1;             // pieces per reply
    int gapMs = 0;             // pause between the pieces of one reply
    bool verbose = false;      // report polls and replies on stderr
};

// Reads the arguments (program name first). On a mistake returns nullopt with `message`
// set; for --help returns nullopt with the usage in `message` and `helpShown` true.
std::optional<SimOptions> ParseSimOptions(const QStringList& arguments, QString& message, bool& helpShown);

// A reply text with the escapes \r \n \t \\ and \xHH turned into their bytes.
QByteArray DecodeReplyText(const QString& text);
