#pragma once

#include "db/ConnectionSettings.h"

#include <QString>
#include <functional>

// What SetDataBaseConnection does, apart from its window: test a connection,
// write Para.wdv, and create the delivered database where it is missing.
namespace ConnectionTool {

// Para.wdv beside the main program (the parent of this program's directory),
// or in the user's settings directory when that directory cannot be written.
QString defaultParaPath();

// Tries to connect; returns an empty text on success, else what failed.
QString testConnection(const ConnectionSettings& s, const QString& appDir);

// Set by the main program's schema code so that --create can lay out the
// delivered database; returns an empty text on success.
using DatabaseCreator = std::function<QString(const ConnectionSettings&, const QString& appDir)>;
void setDatabaseCreator(DatabaseCreator creator);
QString createDeliveredDatabase(const ConnectionSettings& s, const QString& appDir);

} // namespace ConnectionTool
