#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TDM;

// The check command: the engine's own check of the database, then the
// system's tables: the system tables and the login view are there and can be
// read, and every table's field definitions are sound and match its data
// table. Returns one text per problem found (none when all is well).
namespace SystemCheck {

QStringList run(TDM& dm, const std::function<void(const QString&)>& progress = {});

} // namespace SystemCheck
