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

    // Started by the main program's 恢复数据库: when the window closes after a
    // successful restore, the main program is started again.
    void setStartMainAfterRestore(bool on) { m_startMain = on; }
    bool hasRestored() const { return m_restored; }
    // The main program beside which Restore is installed.
    QString mainProgram() const;

    void done(int result) override;

public slots:
    void BitBtn3Click();
    void BitBtn2Click();

private:
    void connectDatabase();
    // Writes the log row of a restore into the restored database, through a
    // new connection; returns what failed, or an empty text.
    QString logRestore(const QString& file);
    // Asks for a user whose rights include the maintenance group and checks
    // them against the database; false (and what went wrong said) otherwise.
    bool maintainerLoggedIn();

    QString m_programDir;
    ConnectionSettings m_settings;
    bool m_connected = false;
    bool m_startMain = false;
    bool m_restored = false;
    bool m_closed = false;
    QLineEdit* Edit1;
    QProgressBar* PB1;
    QLabel* Label4;
    QLabel* RzFieldStatus1;
    QLabel* RzMarqueeStatus1;
    QPushButton* BitBtn2;
};
