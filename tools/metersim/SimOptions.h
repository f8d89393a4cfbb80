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
    double loadingKg = 0;      // a loading of this many kilograms instead of replies (0: none)
    double rateKgPerS = 0;     // ... running at this rate from the first poll
    int split = 1;             // pieces per reply
    int gapMs = 0;             // pause between the pieces of one reply
    QByteArray stray;          // bytes sent before a noisy reply
    bool garble = false;       // a noisy reply has one byte changed into line noise
    int noisePercent = 100;    // share of replies that are noisy, chosen at random
    int noiseFrom = 1;         // no reply before this one (counted from 1) is noisy
    quint32 seed = 1;          // seed of the random choices, so a run can be repeated
    bool verbose = false;      // report polls and replies on stderr

    bool Noisy() const { return !stray.isEmpty() || garble; }
};

// Reads the arguments (program name first). On a mistake returns nullopt with `message`
// set; for --help returns nullopt with the usage in `message` and `helpShown` true.
std::optional<SimOptions> ParseSimOptions(const QStringList& arguments, QString& message, bool& helpShown);

// A reply text with the escapes \r \n \t \\ and \xHH turned into their bytes.
QByteArray DecodeReplyText(const QString& text);
