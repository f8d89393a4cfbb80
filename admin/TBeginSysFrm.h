#pragma once

#include <QDialog>
#include <QList>

class AppHost;
class QCheckBox;
class QGroupBox;
class QProgressBar;
class QPushButton;

// "初始化数据库": one check box per data table; the checked tables are emptied.
class TBeginSysFrm : public QDialog {
    Q_OBJECT
public:
    explicit TBeginSysFrm(AppHost& host, QWidget* parent = nullptr);

    QList<QCheckBox*> tableBoxes() const { return m_boxes; }

public slots:
    void BitBtn1Click();

private:
    AppHost& m_host;
    void listTables();

    QGroupBox* GroupBox1;
    QProgressBar* PB1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QList<QObject*> m_components;   // the designed controls, then the check boxes
    QList<QCheckBox*> m_boxes;
};
