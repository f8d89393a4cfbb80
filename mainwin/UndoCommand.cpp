// The toolbar's 撤销: the undo window over the undo journal; an open record
// editor shows its table again afterwards, as an undo may have changed it.
#include "TMainForm.h"

#include "admin/TUndoFrm.h"
#include "app/look/CommonLook.h"
#include "db/DbError.h"
#include "editor/TTabulonFrm.h"
#include "platform/ui/UiServices.h"

#include <QToolButton>

void TMainForm::connectUndoCommand()
{
    if (QToolButton* b = toolButton(QStringLiteral("BtnUndo")))
        connect(b, &QToolButton::clicked, this, &TMainForm::BtnUndoClick);
}

void TMainForm::BtnUndoClick()
{
    TUndoFrm dlg(*this, this);
    StyleDialog(&dlg, QStringLiteral("撤销"), look());
    ui().showModal(&dlg);
    if (!editor())
        return;
    try {
        RefreshEditorLayout(false, false);
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}
