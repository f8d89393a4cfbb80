#pragma once

#include "db/ConnectionSettings.h"
#include "db/maintenance/DatabaseMaintenance.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The restore program's window: where the backup is, a warning, the progress.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(const QString& programDir, QWidget* parent = nullptr);
    ~TForm1() override;

    // The show steps: read Para.wdv beside the main program and connect.
    // Returns false when Para.wdv is missing (the program then ends).
    bool FormShow();
    bool isConnected() const { return m_connected; }
    QString statusText() const;

public slots:
    void BitBtn3Click();
    void BitBtn2Click();

private:
    void connectDatabase();

    QString m_programDir;
    ConnectionSettings m_settings;
    bool m_connected = false;
    QLineEdit* Edit1;
    QProgressBar* PB1;
    QLabel* Label4;
    QLabel* RzFieldStatus1;
};
