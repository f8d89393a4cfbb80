#pragma once

#include <QDialog>
#include <QFont>

class AppHost;
class ClickEdit;
class QCheckBox;
class QLineEdit;
class QTabWidget;
class QTimeEdit;

// System settings ("系统参数"): title, font, colours, background picture, the
// rows an editor shows, automatic start and the daily power-off, all kept in
// Option.ini. Closing asks whether to save.
class TSetSysFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSetSysFrm(AppHost& host, QWidget* parent = nullptr);

    // Every way of closing comes here: the save question, then the writes.
    void done(int result) override;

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
    QLineEdit* Edit6;
};
