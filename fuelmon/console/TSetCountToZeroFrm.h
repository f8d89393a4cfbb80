#pragma once

#include <QDialog>

class AppHost;
class QPushButton;

// "累计数据清零": sets the stored running totals of all twenty lanes back to "0.0" in
// Option.ini; the lanes' choices stay as they are. The lane console shows the reset
// totals at its next opening.
class TSetCountToZeroFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TSetCountToZeroFrm(AppHost& host, QWidget* parent = nullptr);

    QPushButton* RzBitBtn1 = nullptr; // 清零(&A)
    QPushButton* RzBitBtn2 = nullptr; // 关闭(&C)

public slots:
    // Asks, then writes "0.0" to keys "1#" ... "20#" of section "LeiJi".
    void RzBitBtn1Click();
    void RzBitBtn2Click();

private:
    AppHost& m_host;
};
