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
    // The undo of a restore starts Restore with "--file <backup>": the file is
    // put into the path box; the maintainer still logs in and confirms.
    static QString fileArgument(const QStringList& arguments);
    void setRestoreFile(const QString& file);
    bool hasRestored() const { return m_restored; }
    // The main program beside which Restore is installed.
    QString mainProgram() const;
    QString mainProgramDir() const;

    void done(int result) override;

public slots:
    void BitBtn3Click();
    void BitBtn2Click();

private:
    void connectDatabase();
    // Writes the log row of a restore into the restored database, through a
    // new connection; returns what failed, or an empty text.
    // Returns the lines the success message adds (what could not be written).
    QString logRestore(const QString& file, const QString& safetyBackup);
    // Backs up the database about to be replaced (PreRestoreBackup) into
    // `file`; when that fails, asks whether to restore without a way back.
    // False when the restore is not to go on.
    bool backUpBeforeRestore(QString& file);
    // Asks for a user whose rights include the maintenance group and checks
    // them against the database; false (and what went wrong said) otherwise.
    bool maintainerLoggedIn();

    QString m_programDir;
    QString m_maintainer;   // who logged in for the restore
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
