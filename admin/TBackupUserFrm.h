#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the user and password the scheduled backup logs in with.
class TBackupUserFrm : public QDialog {
    Q_OBJECT
public:
    TBackupUserFrm(const QString& user, QWidget* parent = nullptr);

    QLineEdit* Edit1;   // user name
    QLineEdit* Edit2;   // password
};
