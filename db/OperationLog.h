#pragma once

#include <QString>

// The operation log Bd_系统日志: one row per command that changed data or the
// system. Throws DbError when the row cannot be written.
namespace OperationLog {

// "insert  into  Bd_系统日志  (操作人,操作类型,原始记录) values (:A,:B,:C)";
// empty texts stay empty texts, not NULL.
void write(const QString& connection, const QString& operatorName, const QString& operationType,
           const QString& recordText);

} // namespace OperationLog
