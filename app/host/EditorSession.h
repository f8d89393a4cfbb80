#pragma once

#include <QString>

// What the record editor and the commands on it share with the main window:
// the signed-in operator and the open editor's table.
struct EditorSession {
    // Set at login.
    QString OperatorName;
    QString PreferredIme;
    // "Bd_" + the menu caption and "Bsys_" + the menu caption, set when an editor opens.
    QString CurrentTable;
    QString CurrentDefTable;
    // The last query's condition; cleared when an editor opens and by the filter bar.
    QString LastQueryCondition;
    // How many of the newest rows an editor shows when it opens (Option.ini).
    QString RecentRowCount = QStringLiteral("300");
};
