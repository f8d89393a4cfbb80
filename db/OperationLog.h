#pragma once

#include <QString>

// One row of the operation log Bd_系统日志 (operator, operation, record text);
// the row's 创建日期 is its time. Throws DbError when the insert fails.
namespace OperationLog {

void write(const QString& connection, const QString& operatorName, const QString& operationType,
           const QString& recordText);

} // namespace OperationLog
