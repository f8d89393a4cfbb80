/*
 * Lets the operator pick a target file and runs a full backup of the current database into it
 * through the database's maintenance object. BitBtn3Click fills the path edit from a save dialog.
 * BitBtn1Click checks the path and runs the backup under a wait cursor. It then reports success or
 * the DbError text in the status bar and a message box, and after a success it writes an operation
 * log entry. statusText returns the status bar's text.
 */
#include "TBackUpFrm.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "app/host/AppHost.h"
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TBackUpFrm::TBackUpFrm(AppHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("BackUpFrm"));
    auto* v = new QVBoxLayout(this);
    const QStringList notes{QStringLiteral("进行数据库备份是防止数据丢失、破坏、删除的有效手段。"),
                            QStringLiteral("进行数据库备份后，也可以清除过期数据，然后进行数据压缩，这样可以提高数据库的性能。"),
                            QStringLiteral("   数据备份过程会比较慢，请您耐心等待。")};
    // The labels are named Label1 to Label3 after their position in the list.
    for (int i = 0; i < notes.size(); ++i) {
        auto* l = new QLabel(notes[i], this);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        l->setWordWrap(true);
        v->addWidget(l);
    }
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("BitBtn3"));
    browse->setFixedWidth(32);
    auto* pathRow = new QHBoxLayout;
    auto* pathLabel = new QLabel(QStringLiteral("数据备份路径："), this);
    pathLabel->setBuddy(Edit1);
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(Edit1, 1);
    pathRow->addWidget(browse);
    v->addLayout(pathRow);
    PB1 = new QProgressBar(this);
    PB1->setObjectName(QStringLiteral("PB1"));
    PB1->setRange(0, 100);
    PB1->setValue(0);
    PB1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #00A000; }"));
    v->addWidget(PB1);
    auto* backup = new QPushButton(QStringLiteral("备份(&B)"), this);
    backup->setObjectName(QStringLiteral("BitBtn1"));
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(backup);
    buttons->addWidget(close);
    v->addLayout(buttons);
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    RzFieldStatus1 = new QLabel(status);
    RzFieldStatus1->setObjectName(QStringLiteral("RzFieldStatus1"));
    status->addWidget(RzFieldStatus1, 1);
    v->addWidget(status);

    connect(browse, &QPushButton::clicked, this, &TBackUpFrm::BitBtn3Click);
    connect(backup, &QPushButton::clicked, this, &TBackUpFrm::BitBtn1Click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString TBackUpFrm::statusText() const
{
    return RzFieldStatus1->text();
}

void TBackUpFrm::BitBtn3Click()
{
    QString file = ui().saveFileName(this, QStringLiteral("另存为"), Edit1->text(), QStringLiteral("所有文件 (*)"));
    if (file.isEmpty())
        return;
    // A name without an extension gets .bak, so backups/day1 becomes backups/day1.bak. A name with
    // any extension is kept as chosen.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".bak");
    Edit1->setText(file);
}

void TBackUpFrm::BitBtn1Click()
{
    // The path is trimmed in place, so the edit shows exactly the path used. A path of only spaces
    // leads to the prompt.
    Edit1->setText(Edit1->text().trimmed());
    if (Edit1->text().isEmpty()) {
        ui().message(this, QStringLiteral("请先输入数据备份路径，或者点击“...”选择备份文件的位置！"), QStringLiteral("提示"));
        Edit1->setFocus();
        return;
    }
    RzFieldStatus1->setText(QStringLiteral("正在备份数据库，请稍后。。。"));
    PB1->setValue(10);
    // This repaints the status text and the 10% bar before the blocking backup call, without
    // taking clicks or keys in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    // Only the DbError text is kept here. It is reported after the cursor is restored, so the
    // message box shows the normal cursor.
    try {
        m_host.database().maintenance().backup(m_host.database().connectionName(), m_host.database().DatabaseName, Edit1->text());
    } catch (const DbError& e) {
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    // A failure resets the bar to 0 and leaves the status line saying the backup failed.
    if (!failure.isEmpty()) {
        RzFieldStatus1->setText(QStringLiteral("数据库没有备份成功！"));
        PB1->setValue(0);
        ui().message(this, QStringLiteral("没有备份成功！") + QStringLiteral("\n\n") + failure, QStringLiteral("提示"));
        return;
    }
    PB1->setValue(80);
    RzFieldStatus1->setText(QStringLiteral("数据库备份成功！"));
    PB1->setValue(100);
    ui().message(this, QStringLiteral("备份成功！"), QStringLiteral("提示"));
    // The log is written only after a successful backup. If the log write fails, the error is
    // shown on its own and the success already reported stands.
    try {
        m_host.database().WriteLog(m_host.session().OperatorName, QStringLiteral("数据备份"), QString());
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}
