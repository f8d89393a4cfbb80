#pragma once

#include "TimeRange.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QToolButton;
class SqlDialect;
class TDM;

// The conditions dialog of the query: a time range on one date column and the
// word that joins the per-field conditions. The caller fills ComboBox1 with
// the editor's column list, shows the dialog modally and reads Relation and
// TimeCondition. The last state is kept in ParaQry.ini, section "时间条件":
// read when the dialog is shown, written whenever it closes.
class TSetDataBaseFrm : public QDialog {
    Q_OBJECT
public:
    // The conditions are kept in the ParaQry.ini of the program's files.
    explicit TSetDataBaseFrm(const TDM& dm, QWidget* parent = nullptr);
    ~TSetDataBaseFrm() override;

    QString Relation = QStringLiteral(" and ");   // " and " or " or "
    QString TimeCondition;                        // SQL fragment or empty

    enum class Preset { Today, Week, Month, Quarter, Year };

    QRadioButton* RadioButton1 = nullptr;   // 创建日期
    QRadioButton* RadioButton2 = nullptr;   // 修改日期
    QRadioButton* RadioButton3 = nullptr;   // the column chosen in ComboBox1
    QComboBox* ComboBox1 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;   // start date
    QTimeEdit* DateTimePicker2 = nullptr;   // start time
    QDateEdit* DateTimePicker3 = nullptr;   // end date
    QTimeEdit* DateTimePicker4 = nullptr;   // end time
    QToolButton* StartNowBtn = nullptr;     // 现在时刻 (start row)
    QToolButton* EndNowBtn = nullptr;       // 现在时刻 (end row)
    QPushButton* AndBtn = nullptr;          // 并且
    QPushButton* OrBtn = nullptr;           // 或者

    // The column the time range applies to.
    QString column() const;
    // Sets the pickers as the preset button does on the given day.
    void applyPreset(Preset preset, const QDate& today);
    // The fragment for the current state of the controls.
    QString buildTimeCondition() const;

public slots:
    void FormShow();
    void FormClose();
    void AndBtnClick();
    void OrBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    QString iniPath() const { return m_iniPath; }
    QString m_iniPath;
    const SqlDialect& m_dialect;   // writes the time range's date literals
    void choose(const QString& relation);

    bool m_shown = false;
};
