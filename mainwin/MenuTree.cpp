/*
 * Reads the menu groups first, then the items of each group, reusing one query with new SQL per
 * group. A DbError stops reading, keeps what was read and stores the message in error.
 */
#include "MenuTree.h"

#include "db/Query.h"
#include "db/SqlDialect.h"

namespace MenuTree {

Result read(const QString& connection, const SqlDialect& dialect)
{
    Result r;
    try {
        Query groups(connection);
        groups.setSql(QStringLiteral("select  *   from   Bd_2建立系统主菜单"));
        groups.open();
        for (groups.first(); !groups.eof(); groups.next())
            r.groups.append({groups.text(QStringLiteral("主菜单名称")), {}});
        groups.close();
        Query items(connection);
        for (MenuGroup& g : r.groups) {
            items.setSql({QStringLiteral("Select  *  from  Bd_3建立系统子菜单"),
                          QStringLiteral("Where  主菜单名称=") + dialect.textLiteral(g.caption)});
            items.open();
            for (items.first(); !items.eof(); items.next())
                g.items << items.text(QStringLiteral("子菜单名称"));
        }
    } catch (const DbError& e) {
        r.error = e.message();
    }
    return r;
}

} // namespace MenuTree
