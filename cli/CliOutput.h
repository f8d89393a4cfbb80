#pragma once

#include <QString>

// The command line's exit status: 0 when the command did its work.
namespace CliExit {
enum : int {
    Ok = 0,
    Failed = 1,        // the work failed (database, file, check found problems)
    Usage = 2,         // the command line is wrong
    LoginRefused = 3,  // no user and password, or they do not match
    RightRefused = 4,  // the user may not do this
    InUse = 5,         // restore refused: other programs work on the database
};
}

// What the command line says: every failure on standard error with the
// program's name before it, and progress on standard error only when that is
// a terminal (a script or a timer reading it gets the messages alone).
class CliOutput {
public:
    CliOutput();

    void error(const QString& text);
    // A line for the reader of a terminal, replaced by the next one.
    void progress(const QString& text);
    // Ends a progress line, so that what follows starts on a line of its own.
    void endProgress();
    // A line on standard output (the result of a command).
    void result(const QString& text);

    bool showsProgress() const { return m_terminal; }

private:
    bool m_terminal = false;
    bool m_progressOpen = false;
};
