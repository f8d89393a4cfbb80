#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// "压缩数据库": gives the space of deleted rows back.
class TCompressFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCompressFrm(QWidget* parent = nullptr);

public slots:
    void BitBtn1Click();   // "压缩(&A)"

private:
    QLabel* Label1;
    QProgressBar* PB1;
};
