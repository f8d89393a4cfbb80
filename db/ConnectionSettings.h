#pragma once

#include "Backend.h"

#include <QString>

// Where the database is: the first row of Para.wdv's Server_IP table.
struct ConnectionSettings {
    Backend backend = Backend::Sqlite;
    QString server;     // IPName: host, host:port or host\instance; unused for SQLite
    QString database;   // DatabaseName: catalog, or the SQLite file (relative to the program's directory)
    QString user;       // UserName
    QString password;   // UserPassword (kept encrypted in the file)
};
