#pragma once

#include "ConnectionSettings.h"

#include <QString>

// The connection string of the FreeTDS ODBC driver, written as the driver
// reads it: a value runs to the next ';', or, when it begins with '{', to the
// first "};" with nothing undone inside (a doubled '}' stays doubled). A
// value is therefore braced only where it holds ';' or begins with '{', and a
// value holding "};" cannot be written at all.
namespace FreeTdsConnectionString {

// Where the server is: "host", "host\instance", "host,port" or "host:port".
struct ServerAddress {
    QString server;   // the SERVER key: host, or host\instance
    int port = -1;    // the PORT key: the text's port, 1433 without one, none for an instance
};
ServerAddress parseServer(const QString& text);

struct Result {
    QString text;      // empty when a value cannot be written
    QString problem;   // why not, for the user
};

// The keys of the system's login and integrated connection texts that the
// driver knows, in their order, with the protocol version pinned.
Result build(const ConnectionSettings& s, bool integrated);

} // namespace FreeTdsConnectionString
