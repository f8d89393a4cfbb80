/*
 * Turns the simulator's command line into a SimOptions, or into an error text. ParseSimOptions
 * gathers replies from the script file first and then from each --reply, and runs both through
 * DecodeReplyText. A loading excludes replies and needs a rate. The checks run in a fixed order
 * and stop at the first problem, so only one message is reported per run; --help returns before
 * anything else is checked.
 */
#include "SimOptions.h"

#include <QCommandLineParser>
#include <QFile>

#include <cmath>
#include <limits>

namespace {

// Gives 0 to 15 for one hex digit in either case, and -1 for any other character; DecodeReplyText
// reads -1 as "not a valid \xHH escape".
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One reply per line; blank lines and lines beginning with '#' are skipped.
bool ReadScript(const QString& path, QList<QByteArray>& replies, QString& message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        message = QStringLiteral("cannot read script %1: %2").arg(path, file.errorString());
        return false;
    }
    // Text mode turns CR LF into LF on reading, so Windows-edited scripts split the same way; a
    // trailing newline leaves an empty last piece, which the blank-line test below drops.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Only the skip test trims; an accepted line keeps its own leading and trailing spaces, so
        // "  :12.0 " is sent with those spaces, while "   # note" is skipped.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // Appends to whatever the list already holds; on an open failure nothing is appended and
        // the caller gets the message instead.
        replies.append(DecodeReplyText(line));
    }
    return true;
}

// Fails on non-numeric or empty text and on values outside [minimum, maximum]; `value` is
// overwritten even when the result is false.
bool ReadInt(const QString& text, int minimum, int maximum, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= minimum && value <= maximum;
}

bool ReadPositiveNumber(const QString& text, double& value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && value > 0 && std::isfinite(value);
}

} // namespace

QByteArray DecodeReplyText(const QString& text)
{
    // Works on the UTF-8 bytes so non-ASCII text passes through as its multi-byte form; the
    // escapes are ASCII, and a backslash byte never occurs inside a multi-byte sequence.
    const QByteArray raw = text.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        // A backslash that is the last byte has nothing to escape and is kept as is, so "ab\"
        // decodes to three bytes.
        if (c != '\\' || i + 1 >= raw.size()) {
            bytes.append(c);
            continue;
        }
        const char e = raw.at(++i);
        switch (e) {
        case 'r': bytes.append('\r'); break;
        case 'n': bytes.append('\n'); break;
        case 't': bytes.append('\t'); break;
        case '\\': bytes.append('\\'); break;
        case 'x':
            // Needs exactly two hex digits: "\x0D" gives byte 13 and skips both digits. "\x4" at
            // the end or "\xZZ" falls through to the default branch.
            if (i + 2 < raw.size() && HexValue(raw.at(i + 1)) >= 0 && HexValue(raw.at(i + 2)) >= 0) {
                bytes.append(char(HexValue(raw.at(i + 1)) * 16 + HexValue(raw.at(i + 2))));
                i += 2;
                break;
            }
            [[fallthrough]];
        // Unknown escapes such as "\q" are kept as both characters. After a failed \x the
        // characters that follow are decoded normally on the next loop turns.
        default:
            bytes.append('\\');
            bytes.append(e);
        }
    }
    return bytes;
}

std::optional<SimOptions> ParseSimOptions(const QStringList& arguments, QString& message, bool& helpShown)
{
    // Cleared first so that a false value reliably marks a real error, not a help request.
    helpShown = false;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates a lane meter: answers every poll command (3B 31 31 31 31 0D 0A) with the\n"
        "next scripted reply plus CR LF; when the script is used up the last reply repeats.\n"
        "Reply texts understand the escapes \\r \\n \\t \\\\ and \\xHH.\n"
        "Instead of replies, --loading runs a loading from the first poll on: the meter answers\n"
        "\"<\" and the quantity so far while it runs, then \":\" and the whole quantity.\n"
        "Line noise: --stray puts bytes before a reply, --garble changes one byte of it into\n"
        "noise; --noise-percent and --noise-from choose the replies that get it."));
    parser.addPositionalArgument(QStringLiteral("device"), QStringLiteral("Serial device or pseudo-terminal to open."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption replyOption(QStringLiteral("reply"), QStringLiteral("A reply, in order; may be repeated."),
                                         QStringLiteral("text"));
    const QCommandLineOption scriptOption(QStringLiteral("script"),
                                          QStringLiteral("File with one reply per line ('#' lines and blank lines skipped); "
                                                         "its replies come before those of --reply."),
                                          QStringLiteral("file"));
    const QCommandLineOption loadingOption(QStringLiteral("loading"),
                                           QStringLiteral("Run a loading of KG kilograms instead of replies "
                                                          "(needs --rate)."),
                                           QStringLiteral("kg"));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Flow of the loading in kilograms per second."),
                                        QStringLiteral("kg/s"));
    const QCommandLineOption splitOption(QStringLiteral("split"), QStringLiteral("Send each reply in N pieces."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption gapOption(QStringLiteral("gap-ms"), QStringLiteral("Pause between pieces, in ms."),
                                       QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption strayOption(QStringLiteral("stray"),
                                         QStringLiteral("Send these bytes (escapes allowed) before each noisy reply."),
                                         QStringLiteral("text"));
    const QCommandLineOption garbleOption(QStringLiteral("garble"),
                                          QStringLiteral("Change one byte of each noisy reply into line noise."));
    const QCommandLineOption noisePercentOption(QStringLiteral("noise-percent"),
                                                QStringLiteral("Share of replies that are noisy, chosen at random "
                                                               "(0 to 100)."),
                                                QStringLiteral("percent"), QStringLiteral("100"));
    const QCommandLineOption noiseFromOption(QStringLiteral("noise-from"),
                                             QStringLiteral("First reply (counted from 1) that may be noisy."),
                                             QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the random choices; a run with the same seed "
                                                       "is noisy in the same places."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption verboseOption({QStringLiteral("v"), QStringLiteral("verbose")},
                                           QStringLiteral("Report polls and replies on stderr."));
    parser.addOptions({helpOption, replyOption, scriptOption, loadingOption, rateOption, splitOption, gapOption,
                       strayOption, garbleOption, noisePercentOption, noiseFromOption, seedOption, verboseOption});

    // Uses parse rather than process, so an unknown option comes back as a message instead of
    // ending the program here.
    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return std::nullopt;
    }
    // Checked before the device count, so "--help" alone prints the usage instead of the "exactly
    // one device" error.
    if (parser.isSet(helpOption)) {
        helpShown = true;
        message = parser.helpText();
        return std::nullopt;
    }

    SimOptions options;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        message = QStringLiteral("give exactly one device");
        return std::nullopt;
    }
    options.device = positional.first();
    // Script replies go in before the --reply ones. A failed read leaves ReadScript's message in
    // place.
    if (parser.isSet(scriptOption) && !ReadScript(parser.value(scriptOption), options.replies, message))
        return std::nullopt;
    for (const QString& reply : parser.values(replyOption))
        options.replies.append(DecodeReplyText(reply));
    if (parser.isSet(loadingOption)) {
        // Replies from either source rule out a loading.
        if (!options.replies.isEmpty()) {
            message = QStringLiteral("give replies or a loading, not both");
            return std::nullopt;
        }
        // A missing --rate yields an empty value, which fails the number check and gives the same
        // message as a bad value.
        if (!ReadPositiveNumber(parser.value(loadingOption), options.loadingKg)
            || !ReadPositiveNumber(parser.value(rateOption), options.rateKgPerS)) {
            message = QStringLiteral("--loading and --rate need numbers above 0");
            return std::nullopt;
        }
    } else if (parser.isSet(rateOption)) {
        message = QStringLiteral("--rate goes with --loading");
        return std::nullopt;
    }
    // Catches the case where there is no --loading and no reply from either source. A script that
    // holds only comments and blank lines counts as giving no replies.
    if (options.replies.isEmpty() && options.loadingKg <= 0) {
        message = QStringLiteral("give at least one reply (--reply or --script) or a loading (--loading)");
        return std::nullopt;
    }
    // --split, --gap-ms and --noise-from have no limit of their own beyond int's range; their
    // defaults ("1", "0", "1") apply when they are not given.
    constexpr int Unlimited = std::numeric_limits<int>::max();
    if (!ReadInt(parser.value(splitOption), 1, Unlimited, options.split)) {
        message = QStringLiteral("--split needs a whole number of at least 1");
        return std::nullopt;
    }
    if (!ReadInt(parser.value(gapOption), 0, Unlimited, options.gapMs)) {
        message = QStringLiteral("--gap-ms needs a whole number of at least 0");
        return std::nullopt;
    }
    // An unset --stray decodes to empty bytes. Stray bytes or --garble make the reply noisy
    // through SimOptions::Noisy.
    options.stray = DecodeReplyText(parser.value(strayOption));
    options.garble = parser.isSet(garbleOption);
    if (!ReadInt(parser.value(noisePercentOption), 0, 100, options.noisePercent)) {
        message = QStringLiteral("--noise-percent needs a whole number from 0 to 100");
        return std::nullopt;
    }
    if (!ReadInt(parser.value(noiseFromOption), 1, Unlimited, options.noiseFrom)) {
        message = QStringLiteral("--noise-from needs a whole number of at least 1");
        return std::nullopt;
    }
    bool seedOk = false;
    // toUInt accepts 0 up to 4294967295; a negative or larger value, or text, fails.
    options.seed = parser.value(seedOption).toUInt(&seedOk);
    if (!seedOk) {
        message = QStringLiteral("--seed needs a whole number of at least 0");
        return std::nullopt;
    }
    options.verbose = parser.isSet(verboseOption);
    return options;
}
