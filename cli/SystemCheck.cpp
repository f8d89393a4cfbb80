/*
 * Runs the check command step by step and collects each problem as a text, without stopping at the
 * first one. It checks the engine's integrity, each system table with its Bsys_ twin, and the
 * VIEW11 login view. It then checks every table listed by the definition tables: its field
 * definitions are read and checked, and its Bd_ data table must exist and answer a select of 编号,
 * 创建日期, 修改日期 and every defined field. Database errors in each step become problem texts, and
 * progress gets a line as each step or table starts.
 */
#include "SystemCheck.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "tabledesign/SchemaOperations.h"

namespace SystemCheck {

namespace {

// Runs a statement that reads nothing; the engine's text when it fails.
QString readable(const QString& connection, const QString& statement)
{
    // Callers pass statements with where 1=0, so the engine checks tables and columns but fetches
    // no rows; an empty return means the statement ran.
    try {
        Query q(connection);
        q.setSql(statement);
        q.open();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

} // namespace

QStringList run(TDM& dm, const std::function<void(const QString&)>& progress)
{
    // An empty progress function is allowed, so each call is guarded.
    auto say = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    const QString connection = dm.connectionName();
    QStringList problems;

    say(QStringLiteral("正在检查数据库"));
    try {
        for (const QString& p : dm.maintenance().checkIntegrity(connection, dm.DatabaseName))
            problems << QStringLiteral("数据库：") + p;
    } catch (const DbError& e) {
        problems << QStringLiteral("数据库检查无法进行：") + e.message();
    }

    say(QStringLiteral("正在检查系统表格"));
    QStringList system = SqlDialect::systemTables();
    system << QStringLiteral("Bd_5用户菜单权限");
    for (const QString& table : system) {
        // Each name is checked as given and with its first three characters replaced by Bsys_; for
        // example, Bd_5用户菜单权限 also requires Bsys_5用户菜单权限.
        for (const QString& t : {table, QStringLiteral("Bsys_") + table.mid(3)}) {
            if (!SchemaOperations::tableExists(connection, dm.dialect(), t))
                problems << QStringLiteral("缺少系统表格 %1").arg(t);
        }
    }
    const QString view = readable(connection, QStringLiteral("select  *  from  VIEW11  where  1=0"));
    if (!view.isEmpty())
        problems << QStringLiteral("登录视图 VIEW11 无法读取：") + view;

    QStringList definitions;
    try {
        definitions = SchemaOperations::definitionTables(connection, dm.dialect());
    } catch (const DbError& e) {
        problems << QStringLiteral("表格清单无法读取：") + e.message();
    }
    for (const QString& definitionTable : definitions) {
        // Drops the first five characters, the length of Bsys_, to get the table's own name.
        const QString name = definitionTable.mid(5);
        say(QStringLiteral("正在检查表格 %1").arg(name));
        QList<FieldDef> defs;
        try {
            defs = SchemaOperations::readDefinitions(connection, name);
        } catch (const DbError& e) {
            problems << QStringLiteral("表格 %1 的字段定义无法读取：%2").arg(name, e.message());
            // A table whose definitions cannot be read, are unsound, or have no data table gets a
            // single problem and no further checks.
            continue;
        }
        const QString defProblem = SchemaOperations::checkDefinitions(defs);
        if (!defProblem.isEmpty()) {
            problems << QStringLiteral("表格 %1 的字段定义有错：%2").arg(name, defProblem);
            continue;
        }
        const QString data = QStringLiteral("Bd_") + name;
        if (!SchemaOperations::tableExists(connection, dm.dialect(), data)) {
            problems << QStringLiteral("表格 %1 有字段定义，但没有数据表 %2").arg(name, data);
            continue;
        }
        // 编号, 创建日期 and 修改日期 are expected in every data table besides the defined fields; any
        // column the table lacks makes the select fail.
        QStringList fields{QStringLiteral("编号"), QStringLiteral("创建日期"), QStringLiteral("修改日期")};
        for (const FieldDef& d : defs)
            fields << d.name;
        const QString columns = readable(connection, QStringLiteral("select  ") + fields.join(QLatin1Char(','))
                                                         + QStringLiteral("  from  ") + data + QStringLiteral("  where  1=0"));
        if (!columns.isEmpty())
            problems << QStringLiteral("数据表 %1 与字段定义不符：%2").arg(data, columns);
    }
    return problems;
}

} // namespace SystemCheck
