#include "SqlDialect.h"
#include "PostgresDialect.h"
#include "SqlServerDialect.h"
#include "SqliteDialect.h"

QStringList SqlDialect::createDataTable(const QString& name, const QList<FieldDef>& defs) const
{
    QStringList lines;
    lines << createDataTableHead(name) << keyLine();
    for (const FieldDef& def : defs) {
        const QString line = columnLine(def);
        if (!line.isEmpty())
            lines << line;
    }
    lines << stampLines();
    const QString tail = createDataTableTail();
    if (!tail.isEmpty())
        lines.last() += tail;
    return lines;
}

QStringList SqlDialect::dataTableIndexes(const QString& name) const
{
    return {QStringLiteral("create  index  IX_Bd_%1_创建日期  on  Bd_%1 (创建日期)").arg(name)};
}

QString SqlDialect::countOf(const QString& select) const
{
    return QStringLiteral("select count(*) from (%1) as counted").arg(select);
}

std::unique_ptr<SqlDialect> makeDialect(Backend backend)
{
    switch (backend) {
    case Backend::SqlServer: return std::make_unique<SqlServerDialect>();
    case Backend::Sqlite: return std::make_unique<SqliteDialect>();
    case Backend::Postgres: return std::make_unique<PostgresDialect>();
    }
    return nullptr;
}
