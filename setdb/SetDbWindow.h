#pragma once

#include "db/ConnectionSettings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QLabel;

// The window of SetDataBaseConnection: where the database is, with a test of the connection.
class SetDbWindow : public QDialog {
    Q_OBJECT
public:
    SetDbWindow(const QString& paraPath, QWidget* parent = nullptr);

    ConnectionSettings settings() const;

private slots:
    void backendChanged();
    void testClicked();
    void saveClicked();

private:
    QString m_paraPath;
    QComboBox* m_backend;
    QLineEdit* m_server;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLabel* m_status;
};
