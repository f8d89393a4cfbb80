#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// One run of the command line, as its arguments ask for it.
struct CliRequest {
    QString command;        // export, import, backup, restore, query, check
    QString table;          // the table's menu caption (客户名称 for Bd_客户名称)
    QString file;
    QString likeField;      // --where-like FIELD=VALUE
    QString likeValue;
    QDateTime from;         // --from and --to, on 创建日期
    QDateTime to;
    bool force = false;     // restore --force
    bool scheduled = false; // backup --scheduled
    bool help = false;
};

struct CliParsed {
    bool ok = false;
    CliRequest request;
    QString error;
};

// Reads the arguments after the program's name. A user name or password on
// the command line is refused: other users of the machine can read it there.
CliParsed parseCliArguments(const QStringList& arguments);

// A time as the options take it: "2024-05-06", "2024-05-06 07:08:09" or
// "2024-05-06T07:08:09"; a date alone means the day's start (or, for an end,
// its last second).
QDateTime parseCliTime(const QString& text, bool end);

QString cliUsage();
