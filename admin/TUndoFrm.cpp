/*
 * Shows the recent undoable steps in a read-only grid and undoes the chosen one. ReadSteps fills
 * the grid from UndoJournal::recentSteps and appends each step to m_steps in the same loop, so
 * grid row r and m_steps[r] always describe the same step. BitBtn1Click confirms the undo, runs
 * UndoJournal::undo with the session's operator and then reads the list again. A restore step goes
 * to undoRestore instead, which starts the restore program with the backup taken before that
 * restore and ends this program.
 */
#include "TUndoFrm.h"

#include "app/TDM.h"
#include "app/host/AppHost.h"
#include "db/DbError.h"
#include "db/maintenance/PreRestoreBackup.h"
#include "platform/Shell.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WaitNotice.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The "Bd_" prefix is dropped for display only, so "Bd_客户" shows as "客户". The match is
// case-sensitive, so "BD_客户" is shown whole.
QString tableCaption(const QString& table)
{
    return table.startsWith(QLatin1String("Bd_")) ? table.mid(3) : table;
}

} // namespace

TUndoFrm::TUndoFrm(AppHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("UndoFrm"));
    Label1 = new QLabel(QStringLiteral("最近可以撤销的操作（最新的在前）。选中一行后按“撤销”，这一步的数据将恢复原状；撤销本身也可以再撤销。"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    StepGrid = new QTableWidget(0, 6, this);
    StepGrid->setObjectName(QStringLiteral("StepGrid"));
    StepGrid->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作员"), QStringLiteral("操作"),
                                         QStringLiteral("表格"), QStringLiteral("行数"), QStringLiteral("说明")});
    StepGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StepGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    StepGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StepGrid->verticalHeader()->hide();
    StepGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    StepGrid->horizontalHeader()->setStretchLastSection(true);
    auto* undo = new QPushButton(QStringLiteral("撤销(&U)"), this);
    undo->setObjectName(QStringLiteral("BitBtn1"));
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(undo);
    buttons->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(StepGrid, 1);
    v->addLayout(buttons);
    connect(undo, &QPushButton::clicked, this, &TUndoFrm::BitBtn1Click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 420);
    // The grid is filled before the dialog is first shown.
    ReadSteps();
}

void TUndoFrm::ReadSteps()
{
    // Grid and list are both emptied first, so when the read fails the dialog shows no rows rather
    // than rows that no longer match m_steps.
    StepGrid->setRowCount(0);
    m_steps.clear();
    QList<UndoJournal::Step> steps;
    try {
        steps = UndoJournal::recentSteps(m_host.database().connectionName(), m_host.database().dialect());
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    // The row count is set once, and row r is filled from steps[r], which keeps the grid's order
    // (newest first) equal to the order in m_steps.
    StepGrid->setRowCount(int(steps.size()));
    for (int r = 0; r < steps.size(); ++r) {
        const UndoJournal::Step& s = steps.at(r);
        const QStringList cells{s.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), s.operatorName, s.operation,
                                tableCaption(s.table), QString::number(s.rows), s.note};
        for (int c = 0; c < cells.size(); ++c)
            StepGrid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        m_steps << s;
    }
    // Selecting the newest step lets 撤销 be pressed at once. An empty list leaves no current row,
    // so BitBtn1Click asks the user to choose one.
    if (!steps.isEmpty())
        StepGrid->selectRow(0);
}

void TUndoFrm::BitBtn1Click()
{
    const int row = StepGrid->currentRow();
    // currentRow is -1 when nothing is selected. The upper bound keeps the index inside m_steps.
    if (row < 0 || row >= m_steps.size()) {
        ui().message(this, QStringLiteral("请先选中要撤销的操作!"), QStringLiteral("提示!"), UiServices::Buttons::Ok);
        return;
    }
    // A restore is never undone through the journal. It needs the backup file taken before it, so
    // it branches off before the usual confirmation.
    if (m_steps.at(row).operation == UndoJournal::restoreOperation()) {
        undoRestore(m_steps.at(row));
        return;
    }
    // The text is built from the grid's displayed cells, not from the step. The table caption
    // (column 3) goes before the operation (column 2), giving for example "… 在表格客户中的“删除”（12条数据）".
    const QString what = QStringLiteral("%1 %2 在表格%3中的“%4”（%5条数据）")
                             .arg(StepGrid->item(row, 0)->text(), StepGrid->item(row, 1)->text(),
                                  StepGrid->item(row, 3)->text(), StepGrid->item(row, 2)->text(),
                                  StepGrid->item(row, 4)->text());
    if (ui().message(this, QStringLiteral("您确定要撤销%1吗？").arg(what), QStringLiteral("提示！"),
                     UiServices::Buttons::OkCancel, UiServices::Icon::Question)
        != UiServices::Answer::Ok)
        return;
    // The error is only collected inside the try, so the WaitNotice scoped there is gone before
    // the warning box opens.
    QString failure;
    try {
        const WaitNotice busy(this, QStringLiteral("正在撤销%1，请稍候……").arg(what));
        // The undo is addressed by the step's id, not by its row, and is recorded under the
        // current operator.
        UndoJournal::undo(m_host.database().connectionName(), m_host.database().dialect(), m_steps.at(row).id,
                          m_host.session().OperatorName);
    } catch (const DbError& e) {
        failure = e.message();
    }
    // On failure the list is not read again, because the message states that nothing changed.
    if (!failure.isEmpty()) {
        ui().message(this, QStringLiteral("没有撤销，数据没有改变。\n") + failure, QStringLiteral("提示!"),
                     UiServices::Buttons::Ok, UiServices::Icon::Warning);
        return;
    }
    ui().message(this, QStringLiteral("撤销完毕!"), QStringLiteral("提示"), UiServices::Buttons::Ok);
    // The list is read again, because the undo is itself a new step and now heads the list.
    ReadSteps();
}

void TUndoFrm::undoRestore(const UndoJournal::Step& step)
{
    // The step's note names the backup taken before the restore, and it is resolved against the
    // application folder.
    const QString file = PreRestoreBackup::resolve(m_host.database().AppDir, step.note);
    // Both an empty result and a path that is not a regular file are refused before the question
    // is asked. Without this check the restore program would be started with nothing to restore.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        ui().message(this, QStringLiteral("没有撤销，数据没有改变。\n这次数据恢复以前的备份文件“%1”已经不存在。").arg(file),
                     QStringLiteral("提示!"), UiServices::Buttons::Ok, UiServices::Icon::Warning);
        return;
    }
    if (ui().message(this,
                     QStringLiteral("撤销%1的数据恢复，要用恢复以前的备份文件“%2”再恢复数据库。\n"
                                    "本程序将退出，然后启动数据恢复程序，由有系统维护权限的用户登录、确认后还原。\n"
                                    "恢复成功后关闭数据恢复程序，本程序会重新启动。\n\n您确定要撤销吗？")
                         .arg(step.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), file),
                     QStringLiteral("提示！"), UiServices::Buttons::OkCancel, UiServices::Icon::Question)
        != UiServices::Answer::Ok)
        return;
    // As 恢复数据库 starts it, with the file in its path box.
    if (!Shell::instance().startProgram(m_host.database().restoreProgram(),
                                        {QStringLiteral("--start-main"), QStringLiteral("--file"), file})) {
        ui().message(this, QStringLiteral("缺少文件“Restore.exe”！"), QStringLiteral("提示"), UiServices::Buttons::Ok);
        return;
    }
    // The dialog is closed before the program is ended, so the restore program can take over.
    accept();
    m_host.endProgram();
}
