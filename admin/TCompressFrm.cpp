/*
 * Runs the database maintenance shrink on the current database when the compress button is
 * pressed. The bar shows 10 during the call and 100 after it. A DbError shows the failure text and
 * resets the bar to 0, and only a success writes the operation log entry.
 */
#include "TCompressFrm.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "app/host/AppHost.h"
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TCompressFrm::TCompressFrm(AppHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("CompressFrm"));
    Label1 = new QLabel(QStringLiteral("数据记录删除以后，会产生许多无用的信息，压缩修复数据库，可以提高数据库的性能。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    PB1 = new QProgressBar(this);
    PB1->setObjectName(QStringLiteral("PB1"));
    PB1->setRange(0, 100);
    PB1->setValue(0);
    PB1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #00A000; }"));
    auto* shrink = new QPushButton(QStringLiteral("压缩(&A)"), this);
    shrink->setObjectName(QStringLiteral("BitBtn1"));
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(shrink);
    buttons->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(PB1);
    v->addLayout(buttons);
    connect(shrink, &QPushButton::clicked, this, &TCompressFrm::BitBtn1Click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TCompressFrm::BitBtn1Click()
{
    PB1->setValue(10);
    // The note label is reused for the waiting text and keeps that text after the run ends.
    Label1->setText(QStringLiteral("如果数据容量比较大，这个过程会比较慢，请您稍微等待，正在压缩修复中......"));
    // Paints the 10% bar and the new text before the blocking shrink, ignoring user input
    // meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        m_host.database().maintenance().shrink(m_host.database().connectionName(), m_host.database().DatabaseName);
    } catch (const DbError& e) {
        failure = e.message();
    }
    // The cursor is restored before any message box, so the box shows the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        PB1->setValue(0);
        ui().message(this, QStringLiteral("系统出错，数据库压缩失败！") + QStringLiteral("\n\n") + failure,
                     QStringLiteral("提示！"));
        return;
    }
    PB1->setValue(100);
    ui().message(this, QStringLiteral("数据库压缩成功！"), QStringLiteral("提示"));
    // A failed log write is shown, but the shrink stays reported as done.
    try {
        m_host.database().WriteLog(m_host.session().OperatorName, QStringLiteral("数据压缩"), QString());
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}
