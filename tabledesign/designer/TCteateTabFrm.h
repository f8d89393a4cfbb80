#pragma once

#include <QDialog>
#include <QStringList>

class AppHost;
class DefinitionDelegate;
class DefinitionModel;
class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;

// The table designer: create, copy and delete user tables, edit their field
// definitions (Bsys_<name>) in the grid, and build the data table (Bd_<name>)
// from them. Names typed by the user are checked before any statement runs.
class TCteateTabFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCteateTabFrm(AppHost& host, QWidget* parent = nullptr);
    ~TCteateTabFrm() override;

    QPlainTextEdit* Memo1 = nullptr;
    QComboBox* ComboBox1 = nullptr;      // table name
    QPushButton* RzBitBtn1 = nullptr;    // 创建表格
    QPushButton* RzBitBtn2 = nullptr;    // 删除表格
    QPushButton* RzBitBtn3 = nullptr;    // 复制表格为...
    QToolButton* Btn = nullptr;          // 刷新(&P)
    QToolButton* BtnView = nullptr;      // 添加(&A)
    QToolButton* BtnOK = nullptr;        // 删除(&D)
    QToolButton* BtnCancel = nullptr;    // 保存(&S)
    QToolButton* BtnDeleteRecord = nullptr;   // 取消(&Q)
    QToolButton* BtnPrint = nullptr;     // 关闭(&C)
    QWidget* RzDBNavigator1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    DefinitionModel* ADOQuery1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;               // unique constraint
    QAction* N2 = nullptr;               // unique index

    // The names the table list shows for the definition tables found: the
    // system's own tables (a leading 1 to 9, 企业信息设置, 系统日志, 用户注册) are left out.
    static QStringList listedNames(const QStringList& definitionTables);

    // The grid's current definition row (in the model), -1 when none.
    int currentRow() const;
    // Makes a definition row current (in the model's numbering).
    void setCurrentCell(int row, int column);

public slots:
    void FormShow();
    void RefreshTableList();
    void ComboBox1Select();
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    void RzBitBtn3Click();
    void BtnClick();
    void BtnViewClick();
    void BtnOKClick();
    void BtnCancelClick();
    void BtnDeleteRecordClick();
    void BtnPrintClick();
    void N1Click();
    void N2Click();
    // Return in the grid: the next column, or the first column of the next row
    // (a new row after the last one).
    void DBGrid1KeyPress(int key);

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    AppHost& m_host;
    void buildWindow();
    QWidget* buildToolbar();
    QString name() const;
    // Shows why a table name cannot be used; true when it can.
    bool checkName(const QString& name);
    QString operatorName() const;
    // Writes a changed definition row; on refusal shows the engine's text and returns false.
    bool postPending();
    void watchCurrentRow();
    void uniqueKey(bool constraint);
    void applyColumnWidths();

    DefinitionDelegate* m_delegate = nullptr;
    bool m_shown = false;
    bool m_returning = false;   // moving back to a row that could not be written
    QMetaObject::Connection m_currentRowWatch;
};
