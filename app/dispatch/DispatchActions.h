#pragma once

#include "app/TDM.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/UiServices.h"

#include <QString>

// What a row of the menu dispatch does. Dialogs are created for one use, as
// children of the main window, and shown modally.
namespace DispatchActions {

// A system dialog with the common look and the menu caption as its title.
template <class Dialog>
void showStyled(const QString& caption)
{
    Dialog dlg(MainForm);
    DM->StyleDialog(&dlg, caption);
    ui().showModal(&dlg);
}

// A window shown modally as it makes itself.
template <class Dialog>
void showModal(const QString&)
{
    Dialog dlg(MainForm);
    ui().showModal(&dlg);
}

// A window without border and border icons.
template <class Dialog>
void showBorderless(const QString&)
{
    Dialog dlg(MainForm);
    dlg.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui().showModal(&dlg);
}

// Outside programs; a program that cannot be started shows the row's message.
void startTextEditor(const QString& caption);
void startCalculator(const QString& caption);
void startConnectionTool(const QString& caption);
// Starts the restore program, then ends this one in either case (without the
// exit question), so that its connection does not hold the database.
void startRestoreAndEnd(const QString& caption);

// The same as the toolbar's help button.
void pressHelpButton(const QString& caption);

// The record editor on Bd_<caption>, with Bsys_<caption> as its definitions.
void openEditor(const QString& caption);

} // namespace DispatchActions
