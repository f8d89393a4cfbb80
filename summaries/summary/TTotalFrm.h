#pragma once

#include "db/FieldDef.h"

#include <QDialog>
#include <QPointer>
#include <QList>
#include <QStringList>
#include <QTime>
#include <utility>

class AppHost;
class TTabulonFrm;
class DataSetModel;
class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimeEdit;

// The summary window of the open record editor: per summary item of its
// table (from Bd_4设置汇总项目) a radio button; choosing one groups the rows
// of a time range by the item's columns and shows the rounded sums of the
// number fields and the number of rows per group, with a total row last.
class TTotalFrm : public QDialog {
    Q_OBJECT
public:
    // The summary of the open editor's table (its fields and filter-bar choices).
    TTotalFrm(AppHost& host, TTabulonFrm* editor, QWidget* parent = nullptr);
    ~TTotalFrm() override;

    // Top strip: the column of the time range and its two ends.
    QComboBox* ComboBox1 = nullptr;
    QDateEdit* DP1 = nullptr;
    QTimeEdit* TP1 = nullptr;
    QDateEdit* DP2 = nullptr;
    QTimeEdit* TP2 = nullptr;
    // The summary items ("Rad" + i) and the note below them.
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    // The result.
    QTableView* DBGrid1 = nullptr;
    DataSetModel* ADOQuery1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;               // 设置表格宽度
    QPushButton* BitBtn1 = nullptr;      // 图形(&T)
    QPushButton* BitBtn2 = nullptr;      // 导出(&O)
    QPushButton* BitBtn3 = nullptr;      // 关闭(&C)

    // The items, in the order of their rows, and their radio buttons.
    QStringList ItemTexts;
    QList<QRadioButton*> Items;
    int ItemCount = 0;

    // The statement of the result shown (empty before the first summary).
    QString statement() const { return m_statement; }
    // The result's columns with their field types.
    const QList<std::pair<QString, FieldType>>& resultColumns() const { return m_columns; }

    // The times a newly chosen start or end day takes.
    static inline const QTime DayStart{0, 0, 0};
    static inline const QTime DayEnd{23, 59, 59};

    // Places item i in GroupBox1.
    static QRect itemGeometry(int i);

public slots:
    // Fills the window from the open editor and ParaQry.ini (once, on the first show).
    void FormShow();
    // Stores the time range in ParaQry.ini (once, however the window closes).
    void FormClose();
    // The summary for the chosen item.
    void RadClick();
    void N1Click();        // 设置表格宽度
    void BitBtn1Click();   // 图形(&T)
    void BitBtn2Click();   // 导出(&O)
    void BitBtn3Click();   // 关闭(&C)

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // No result: the grid is emptied, and export and chart have nothing to use.
    void clearResult();
    AppHost& m_host;
    QPointer<TTabulonFrm> m_editor;
    void addItem(const QString& text);
    void applyColumnLayout();
    void placeNote();
    bool checkNames(const QStringList& groups, const QString& timeColumn);

    QString m_caption;
    QString m_table;
    QStringList m_fieldNames;
    QStringList m_fieldTypes;
    QString m_statement;
    QList<std::pair<QString, FieldType>> m_columns;
    int m_groupCount = 0;
    QLabel* m_note = nullptr;
    bool m_shown = false;
    bool m_closed = false;
};
