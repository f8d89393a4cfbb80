#pragma once

#include <QDialog>

class AppHost;
class QLabel;
class QLineEdit;
class QProgressBar;

// "备份数据库": a full backup of the database into a file.
class TBackUpFrm : public QDialog {
    Q_OBJECT
public:
    explicit TBackUpFrm(AppHost& host, QWidget* parent = nullptr);

    QString statusText() const;

public slots:
    void BitBtn3Click();   // "..."
    void BitBtn1Click();   // "备份(&B)"

private:
    AppHost& m_host;
    QLineEdit* Edit1;
    QProgressBar* PB1;
    QLabel* RzFieldStatus1;
};
