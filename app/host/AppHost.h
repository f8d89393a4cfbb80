#pragma once

#include "EditorSession.h"
#include "app/look/WindowLook.h"

#include <QString>
#include <QStringList>

class QMdiArea;
class QWidget;
class TDM;

// What the windows of the program may ask of the main window that hosts them.
// The main window implements it; the record editor, the login, the summary
// and the system's dialogs know the main window only through this.
class AppHost {
public:
    virtual ~AppHost() = default;

    // The database object of the run.
    virtual TDM& database() = 0;
    // The signed-in operator and the open editor's table.
    virtual EditorSession& session() = 0;
    // The font and colours that dialogs and editors copy.
    virtual const WindowLook& look() const = 0;
    // The window that dialogs belong to.
    virtual QWidget* hostWindow() = 0;
    // Where record editors open, as child windows.
    virtual QMdiArea* editorArea() = 0;

    // The operator's rights: a toolbar command (by its component name) is
    // offered only when the operator has its right.
    virtual bool commandShown(const QString& objectName) const = 0;
    virtual void setCommandShown(const QString& objectName, bool shown) = 0;
    // The menu groups, by caption, and whether the operator sees each.
    virtual QStringList menuGroupCaptions() const = 0;
    virtual void setMenuGroupShown(const QString& caption, bool shown) = 0;
    // Shows the operator's name and makes it the session's operator.
    virtual void setOperator(const QString& name) = 0;
    // Ends the program without its exit question (another program, such as
    // Restore, takes over the database).
    virtual void endProgram() = 0;
};
