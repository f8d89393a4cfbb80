#pragma once

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTabWidget;
class QTimer;
class QToolButton;
class EditorDataSet;

// The record editor: one window class for every user table, built at run time
// from the table's visible field definitions. A filter bar on top, the grid of
// rows in the middle and one labelled edit box per visible field below.
//
// The main window's commands work on the open editor through the members below.
class TTabulonFrm : public QWidget {
    Q_OBJECT
public:
    explicit TTabulonFrm(QWidget* parent = nullptr);
    ~TTabulonFrm() override;

    // Filled while the editor builds itself, indexed by the visible field's position.
    QStringList FieldTypes;
    QList<bool> ChineseInput;
    QStringList FieldNames;
    QString ColumnList;             // "编号,<field>,<field>..."
    QList<QLineEdit*> FieldEdits;   // EIT0, EIT1, ...

    // The grid's dataset: column 0 is 编号, column k+1 is visible field k.
    EditorDataSet* ADOQuery1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QComboBox* RzComboBox1 = nullptr;   // filter field
    QComboBox* RzComboBox2 = nullptr;   // filter operator
    QLineEdit* Edit1 = nullptr;         // filter value
    QLineEdit* Edit2 = nullptr;         // status line

    // The menu item's caption: names the report files, the grid-layout section
    // and the log rows ("<caption>表格").
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // The labelled edit whose label text is the field's name (the last one
    // when several match), or nullptr.
    QLineEdit* editForField(const QString& fieldName) const;
    // The label text of a labelled edit of this editor.
    static QString labelOf(const QLineEdit* edit);

    // Red message in the status line, back to "等待操作..." after 3000 ms.
    void statusFlash(const QString& text);

    // Copies the grid's current row into the edit boxes.
    void GridToData();

    // Opens the editor for a menu item's table as a maximized child window of
    // the main window (freed when it closes) and prepares it with SetupEditor.
    static TTabulonFrm* openInMainWindow(const QString& caption);

    // Prepares a freshly created editor for the table of a menu item: clears
    // the last query condition, takes the caption, the main window's font and
    // colour, the common grid look and grid editing by the save right.
    void SetupEditor(const QString& caption);
    // Reads the visible definitions and the most recent rows (throws DbError).
    void LoadEditor();

    // Builds the editor at once instead of waiting for Timer1 (tests, hot paths).
    void buildNow();
    bool isBuilt() const { return m_built; }

    // Called by the report engine for every band and item it outputs.
    void frxReport1AfterPrint();

public slots:
    void Timer1Timer();
    void Timer2Timer();
    void RzComboBox1Change();
    void Edit1DblClick();
    void N1Click();
    void RzBmpButton1Click();

signals:
    // The grid's dataset was re-run (statement, filter or command).
    void dataSetReopened();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString m_caption;
    bool m_built = false;
};
