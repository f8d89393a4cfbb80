#pragma once

#include <QDialog>
#include <QStringList>

class KeyPreview;
class TDM;
class QComboBox;
class QLineEdit;
class QStringListModel;
class QTableView;
class QTimer;
class QToolButton;
class QKeyEvent;
class ValueListModel;

// The value picker "选择词汇": the values a field already holds in its table,
// found by the first pinyin letters of their characters. The opener sets
// Field, Table and Value, shows it modally and reads Value afterwards; Value
// keeps the starting text when the user closes without choosing.
class TWordFrm : public QDialog {
    Q_OBJECT
public:
    explicit TWordFrm(const TDM& dm, QWidget* parent = nullptr);
    ~TWordFrm() override;

    QString Field;
    QString Table;
    QString Value;

    QComboBox* ComboBox1 = nullptr;    // pinyin code; its list holds the matches
    QLineEdit* Edit1 = nullptr;        // the last match
    QTableView* DBGrid1 = nullptr;     // the field's distinct values
    QComboBox* ComboBox2 = nullptr;    // installed input methods
    QToolButton* RzToolButton1 = nullptr;
    QTimer* Timer1 = nullptr;

    // The distinct values in the order the database returned them.
    const QStringList& values() const { return m_values; }

public slots:
    void FormShow();
    void ComboBox1Change();
    void ComboBox1Select(int index);
    void Edit1DblClick();
    void DBGrid1DblClick();
    void ComboBox2Change(int index);
    void RzToolButton1Click();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool FormKeyPress(QKeyEvent* e);
    void loadValues();
    void choose(const QString& value);
    void moveGrid(int row);

    ValueListModel* m_model = nullptr;
    QString m_connection;
    QStringListModel* m_matches = nullptr;
    QStringList m_values;
    QStringList m_codes;
    bool m_shown = false;
    bool m_updating = false;
};
