#pragma once

#include <QString>

// Whether a connection still reaches its database, and opening it again when
// it no longer does (a server that restarted, a network that came back). The
// connection keeps its settings (host, user, options), so reopening it gives
// the same database. Nothing here waits on its own: a connection that cannot
// be reached fails as soon as the engine's driver says so.
namespace ConnectionCheck {

// Whether the connection answers a trivial statement. `error` gets the engine's text.
bool answers(const QString& connection, QString* error = nullptr);

// Reopens the connection when it does not answer; true when it answers afterwards.
bool revive(const QString& connection, QString* error = nullptr);

} // namespace ConnectionCheck
