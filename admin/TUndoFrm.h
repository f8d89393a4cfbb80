#pragma once

#include "db/journal/UndoJournal.h"

#include <QDialog>
#include <QList>

class AppHost;
class QLabel;
class QTableWidget;

// "撤销": the recent steps that can be undone, newest first (when, who, what,
// on which table, how many rows), and the undo of the chosen one
// (db/journal/UndoJournal: one transaction, itself a step that can be undone).
// A restore is undone by restoring the backup taken before it: the program
// ends and Restore starts with that file.
class TUndoFrm : public QDialog {
    Q_OBJECT
public:
    explicit TUndoFrm(AppHost& host, QWidget* parent = nullptr);

    // Reads the steps again.
    void ReadSteps();

public slots:
    void BitBtn1Click();   // "撤销(&U)": undoes the selected step

public:
    QTableWidget* StepGrid;

private:
    void undoRestore(const UndoJournal::Step& step);

    AppHost& m_host;
    QLabel* Label1;
    QList<UndoJournal::Step> m_steps;
};
