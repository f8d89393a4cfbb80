#pragma once

#include <QString>

// Rewrites "select top N rest" into "select rest limit N" for engines that
// take LIMIT; statements without a leading TOP come back unchanged.
namespace SelectTop {
QString toLimit(const QString& statement);
}
