#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asked before a restore: the name and password of a user whose rights
// include the maintenance group, checked against the database by the caller.
class TRestoreLoginFrm : public QDialog {
    Q_OBJECT
public:
    explicit TRestoreLoginFrm(QWidget* parent = nullptr);

    QString userName() const;
    QString password() const;

    QLineEdit* Edit1;        // user name
    QLineEdit* Edit2;        // password, shown as "#"
    QPushButton* BitBtn1;    // "确定"
    QPushButton* BitBtn2;    // "取消"
};
