/*
 * Lists the data tables from TableEmptying as check boxes in a scrollable group box. After a
 * confirmation, it empties each checked table. The check boxes are appended to m_components after
 * the designed controls. BitBtn1Click walks that whole list to drive the progress bar, so the
 * bar's steps count every component, not only the boxes. The first DbError stops the loop, and the
 * log entry is written only when the loop finished.
 */
#include "TBeginSysFrm.h"

#include "app/TDM.h"
#include "TableEmptying.h"
#include "app/host/AppHost.h"
#include "db/DbError.h"
#include "platform/TextUtil.h"
#include "platform/ui/UiServices.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TBeginSysFrm::TBeginSysFrm(AppHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("BeginSysFrm"));
    GroupBox1 = new QGroupBox(QStringLiteral("请选择初始化的表格"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(GroupBox1);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* label1 = new QLabel(QStringLiteral("初始化系统表格可以使系统恢复到刚安装时的状态。"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(QStringLiteral("初始化完以后，建议您进行数据库的压缩与修复。"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    PB1 = new QProgressBar(this);
    PB1->setObjectName(QStringLiteral("PB1"));
    PB1->setRange(0, 100);
    PB1->setValue(0);
    PB1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #00A000; }"));
    BitBtn1 = new QPushButton(QStringLiteral("初始化(&A)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // The six designed controls open the list, so the check boxes start at index 6.
    m_components = {GroupBox1, label1, label2, PB1, BitBtn1, BitBtn2};

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* v = new QVBoxLayout(this);
    v->addWidget(scroll, 1);
    v->addWidget(label1);
    v->addWidget(label2);
    v->addWidget(PB1);
    v->addLayout(buttons);
    resize(640, 460);

    connect(BitBtn1, &QPushButton::clicked, this, &TBeginSysFrm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    listTables();
}

void TBeginSysFrm::listTables()
{
    QStringList names;
    try {
        // After a DbError no boxes are created, and the initialise button then empties nothing.
        names = TableEmptying::dataTables(m_host.database().connectionName(), m_host.database().dialect());
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    // Three to a row: left 10, 160, 310; rows 50 apart from the top 30.
    int left = 10;
    int top = 30;
    QSize extent;
    for (int i = 0; i < names.size(); ++i) {
        // The caption drops the first three characters of the table name. The full name is kept in
        // the "table" property, which is what emptyTable receives.
        auto* box = new QCheckBox(names.at(i).mid(3), GroupBox1);
        box->setProperty("table", names.at(i));
        box->setObjectName(QStringLiteral("Check%1").arg(i));
        // Boxes 0 to 2 sit at left 10, 160 and 310 with top 30. Box 3 starts a new row at left 10,
        // top 80, and box 4 sits at 160, 80.
        if (i > 0) {
            if (i % 3 == 0) {
                left = 10;
                top += 50;
            } else {
                left += 150;
            }
        }
        box->setGeometry(left, top, 200, box->sizeHint().height());
        // The extent grows to the right edge of the widest box and 10 pixels below the lowest one.
        extent = extent.expandedTo(QSize(left + 200, top + box->height() + 10));
        m_boxes << box;
        m_components << box;
    }
    // The boxes are placed by hand with no layout, so this minimum size is what lets the scroll
    // area scroll when there are many rows.
    GroupBox1->setMinimumSize(extent);
}

void TBeginSysFrm::BitBtn1Click()
{
    if (ui().message(this, QStringLiteral("初始化数据后数据将被清空,你确定要初始化这些表格数据吗?"), QStringLiteral("提示!"),
                     UiServices::Buttons::OkCancel, UiServices::Icon::Information)
        != UiServices::Answer::Ok)
        return;
    const int n = int(m_components.size());
    try {
        for (int k = 0; k < n; ++k) {
            auto* box = qobject_cast<QCheckBox*>(m_components[k]);
            if (!box)
                continue;
            // Progress is k*100/n over all components. With 6 designed controls and 3 boxes, n is
            // 9 and the boxes show 66, 77 and 88, so the bar stays below 100.
            PB1->setValue(k * 100 / n);
            // Lets the bar repaint between tables while ignoring user input.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // Unchecked boxes still move the bar forward before they are skipped.
            if (!box->isChecked())
                continue;
            TableEmptying::emptyTable(m_host.database().connectionName(), m_host.database().dialect(),
                                      box->property("table").toString());
        }
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    ui().message(this, QStringLiteral("数据初始化完毕!"), QStringLiteral("提示"));
    try {
        m_host.database().WriteLog(m_host.session().OperatorName, QStringLiteral("初始化"), QString());
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}
