/*
 * Asks the operator to confirm, then resets the running lane totals kept in the program's
 * Option.ini (the file the lane console reads when it opens) and writes the file. The close button
 * only closes the dialog.
 */
#include "fuelmon/console/TSetCountToZeroFrm.h"

#include "app/TDM.h"
#include "app/host/AppHost.h"
#include "fuelmon/console/LaneStore.h"
#include "platform/IniFile.h"
#include "platform/ui/UiServices.h"

#include <QHBoxLayout>
#include <QPushButton>

TSetCountToZeroFrm::TSetCountToZeroFrm(AppHost& host, QWidget* parent)
    : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("SetCountToZeroFrm"));
    setWindowTitle(QStringLiteral("累计数据清零"));

    RzBitBtn1 = new QPushButton(QStringLiteral("清零(&A)"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setMinimumSize(110, 36);
    RzBitBtn2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setMinimumSize(110, 36);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(24);
    layout->addWidget(RzBitBtn1);
    layout->addWidget(RzBitBtn2);

    connect(RzBitBtn1, &QPushButton::clicked, this, &TSetCountToZeroFrm::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TSetCountToZeroFrm::RzBitBtn2Click);
}

void TSetCountToZeroFrm::RzBitBtn1Click()
{
    // Any answer other than Ok returns before Option.ini is opened, so a cancelled question leaves
    // the file as it was.
    if (ui().message(this, QStringLiteral("您确定要清零吗？"), QStringLiteral("提示！"), UiServices::Buttons::OkCancel,
                     UiServices::Icon::Information)
        != UiServices::Answer::Ok)
        return;
    IniFile ini(m_host.database().appFile(QStringLiteral("\\Option.ini")));
    fuelmon::ResetLaneTotals(ini);
    QString error;
    // If the write fails, the error text is shown to the operator. The dialog stays open whether
    // the write succeeds or fails.
    if (!ini.flush(&error))
        ui().error(this, error);
}

void TSetCountToZeroFrm::RzBitBtn2Click()
{
    close();
}
