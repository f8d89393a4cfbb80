#pragma once

#include <QDialog>

class AppHost;
class QLabel;
class QProgressBar;

// "压缩数据库": gives the space of deleted rows back.
class TCompressFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCompressFrm(AppHost& host, QWidget* parent = nullptr);

public slots:
    void BitBtn1Click();   // "压缩(&A)"

private:
    AppHost& m_host;
    QLabel* Label1;
    QProgressBar* PB1;
};
