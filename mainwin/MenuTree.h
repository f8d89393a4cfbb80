#pragma once

#include <QString>
#include <QStringList>
#include <QList>

// The menu as the menu tables hold it: groups in the order the server returns
// them, and the item captions of each group.
struct MenuGroup {
    QString caption;
    QStringList items;
};

class SqlDialect;

namespace MenuTree {

struct Result {
    QList<MenuGroup> groups;
    QString error;   // the engine's text when a statement failed; groups read so far are kept
};

// Reads Bd_2建立系统主菜单 and, per group, its rows of Bd_3建立系统子菜单
// (the group caption written as the dialect's string literal).
Result read(const QString& connection, const SqlDialect& dialect);

} // namespace MenuTree
