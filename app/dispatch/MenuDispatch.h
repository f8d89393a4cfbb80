#pragma once

#include <QString>

class TDM;
class TMainForm;

// The menu dispatch: every item of the menu tree runs GroupItemClick with its
// caption. The caption is compared, exactly and case-sensitively, with the
// system's fixed captions in order; the first match runs. Any other caption is
// the name of a user table and opens the record editor on it.
class MenuDispatch {
public:
    MenuDispatch(TDM& dm, TMainForm& mainForm);

    // A menu item's click. A failure is shown here; it never leaves the call.
    void GroupItemClick(const QString& caption);
    // Closes the open record editor, if any.
    void CloseEditor();

    // The rows' actions. Dialogs are created for one use, as children of the
    // main window, and shown modally.
    // A system dialog with the common look and the menu caption as its title.
    template <class Dialog> void showStyled(const QString& caption);
    // A window shown modally as it makes itself.
    template <class Dialog> void showModal(const QString& caption);
    // A window without border and border icons.
    template <class Dialog> void showBorderless(const QString& caption);
    // Outside programs; a program that cannot be started shows the row's message.
    void startTextEditor(const QString& caption);
    void startCalculator(const QString& caption);
    void startConnectionTool(const QString& caption);
    // Starts the restore program, then ends this one in either case (without
    // the exit question), so that its connection does not hold the database.
    void startRestoreAndEnd(const QString& caption);
    // The same as the toolbar's help button.
    void pressHelpButton(const QString& caption);
    // The record editor on Bd_<caption>, with Bsys_<caption> as its definitions.
    void openEditor(const QString& caption);

private:
    void start(const QString& program, const QStringList& args, const QString& failure);
    QString optionIni() const;

    TDM& m_dm;
    TMainForm& m_main;
};
