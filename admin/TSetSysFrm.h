#pragma once

#include <QDialog>
#include <QFont>

class AppHost;
class ClickEdit;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

// System settings ("系统参数"): title, font, colours, background picture, the
// rows an editor shows, automatic start, the daily power-off and the daily
// backup, all kept in Option.ini; saving the daily backup writes its systemd
// user timer (BackupSchedule). 确定 saves and closes, 取消 closes without
// saving; closing the window otherwise asks whether to save the changes, when
// there are any.
class TSetSysFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSetSysFrm(AppHost& host, QWidget* parent = nullptr);

    // Every way of closing comes here: 确定 saves, 取消 discards, the window's
    // close box and Escape ask about changes.
    void done(int result) override;
    // The question asked when the window is closed with changes.
    static QString closingQuestion();

    // The colour an edit shows (Edit2, Edit4, Edit5), as a Windows colour value.
    static int colorOf(const QLineEdit* edit);

public slots:
    void Edit1Click();
    void Edit2Click() { chooseColor(Edit2); }
    void Edit3Click();
    void Edit4Click() { chooseColor(Edit4); }
    void Edit5Click() { chooseColor(Edit5); }

private:
    AppHost& m_host;
    // The values of every control, to tell whether anything was changed.
    QStringList snapshot() const;
    QStringList m_loaded;
    bool m_discard = false;
    void loadSettings();
    // False when the dialog must stay open (a write failed and was shown).
    bool saveSettings();
    void chooseColor(ClickEdit* edit);
    static void setColor(QLineEdit* edit, int winColor);
    void setSampleFont(const QFont& font, int winColor);

    QTabWidget* PageControl1;
    QLineEdit* LabeledEdit1;
    QCheckBox* CB1;
    ClickEdit* Edit1;
    QCheckBox* CB3;
    ClickEdit* Edit2;
    ClickEdit* Edit3;
    ClickEdit* Edit4;
    ClickEdit* Edit5;
    QTimeEdit* TP1;
    QCheckBox* CB2;
    QCheckBox* CB5;   // the toolbar's hot keys for the whole desktop
    QLineEdit* Edit6;
    // The daily backup: on, time of day, folder, days kept.
    QCheckBox* CB4;
    QTimeEdit* TP2;
    QLineEdit* Edit7;
    QSpinBox* SpinEdit1;
    QCheckBox* CB6;          // user passwords kept as MD5 digests for older clients
    bool m_keepMd5 = true;   // as loaded

private:
    // Asks for the user the timer logs in with, where none is kept yet; false to stay open.
    bool ensureBackupUser();
};
