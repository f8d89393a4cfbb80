// The main window's reference to the open record editor and the editor refresh.
#include "TMainForm.h"

#include "editor/TTabulonFrm.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TTabulonFrm* TMainForm::editor() const
{
    if (!m_mdi)
        return nullptr;
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (auto* e = qobject_cast<TTabulonFrm*>(sub->widget()))
            return e;
    return nullptr;
}

void TMainForm::RefreshEditorLayout(bool ClearEdits, bool ResetFilter)
{
    if (TTabulonFrm* e = editor()) {
        e->refreshLayout(ClearEdits, ResetFilter);
        // An emptied edit area holds no row any more.
        if (ClearEdits)
            e->clearLoadedRow();
    }
}
