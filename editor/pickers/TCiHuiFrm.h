#pragma once

#include <QDialog>

class QKeyEvent;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;
class TDM;
class VocabularyModel;

// The vocabulary picker: the rows of a word list with their codes. The opener
// sets Statement (the word as first column and a column 简码), StartCode and
// EditingAllowed, shows it modally and reads Result: the chosen word, or the
// starting code when the user closes without choosing. With editing allowed a
// placeholder row for the starting code is stored when the window opens, and
// the navigator adds, deletes, stores and drops rows at once.
class TCiHuiFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCiHuiFrm(const TDM& dm, QWidget* parent = nullptr);
    ~TCiHuiFrm() override;

    QString Statement;
    QString StartCode;
    bool EditingAllowed = false;
    QString Result;

    static QString placeholderWord() { return QStringLiteral("请单击编辑词汇"); }

    QTableView* DBGridEh1 = nullptr;
    QWidget* RzDBNavigator2 = nullptr;
    QPushButton* RzBitBtn1 = nullptr;   // 关闭(&C)
    QPushButton* RzBitBtn2 = nullptr;   // 选择
    VocabularyModel* ADOQuery1 = nullptr;

public slots:
    void FormShow();
    void RzBitBtn2Click();
    void RzBitBtn1Click();
    void DBGridEh1DblClick();
    void insertRow();
    void deleteRow();
    void postRow();
    void cancelRow();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    bool FormKeyPress(QKeyEvent* e);
    int currentRow() const;
    void selectRow(int row);
    // Posts a pending row edit; false (after showing the error) when it failed.
    bool postPending();
    void commitCellEditor();

    bool m_shown = false;
};
