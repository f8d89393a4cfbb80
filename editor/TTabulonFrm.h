#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QProgressDialog;
class QTableView;
class QTabWidget;
class QTimer;
class QToolButton;
class AppHost;
class EditorDataSet;

// The record editor: one window class for every user table, built at run time
// from the table's visible field definitions. A filter bar on top, the grid of
// rows in the middle and one labelled edit box per visible field below.
//
// The main window's commands work on the open editor through the members below;
// the editor reaches its host (the main window) only through AppHost.
class TTabulonFrm : public QWidget {
    Q_OBJECT
public:
    explicit TTabulonFrm(AppHost& host, QWidget* parent = nullptr);
    ~TTabulonFrm() override;

    // Filled while the editor builds itself, indexed by the visible field's position.
    QStringList FieldTypes;
    QList<bool> ChineseInput;
    QStringList FieldNames;
    QString ColumnList;             // "编号,<field>,<field>..."
    QList<QLineEdit*> FieldEdits;   // EIT0, EIT1, ...
    // Per visible field: 允许为空 off (an empty box is refused), and the most
    // characters its text box takes (its 字段宽度; 0: no limit).
    QList<bool> FieldRequired;
    QList<int> FieldWidths;

    // The grid's dataset: column 0 is 编号, column k+1 is visible field k.
    EditorDataSet* ADOQuery1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QComboBox* RzComboBox1 = nullptr;   // filter field
    QComboBox* RzComboBox2 = nullptr;   // filter operator
    QLineEdit* Edit1 = nullptr;         // filter value
    QLineEdit* Edit2 = nullptr;         // status line

    // The other parts of the window.
    QWidget* RzPanel1 = nullptr;        // filter bar
    QToolButton* RzBmpButton1 = nullptr;   // 关闭
    QTabWidget* RzTabControl1 = nullptr;   // the edit area's page control
    QWidget* Panel1 = nullptr;          // parent of the edit boxes
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;              // 设置表格宽度
    QTimer* Timer1 = nullptr;           // builds the editor once, after it is shown
    QTimer* Timer2 = nullptr;           // resets the status line

    // Height of the edit area before the first edit box exists.
    static constexpr int DesignedEditAreaHeight = 272;
    // Rows of edit boxes beyond what leaves the grid this height scroll in the edit area.
    static constexpr int MinimumGridHeight = 160;
    // Delay after a box for Chinese input takes the focus before the preferred
    // input method is selected for it.
    static constexpr int ImeSwitchDelayMs = 60;
    // Pause in typing after which the filter value is applied.
    static constexpr int FilterDelayMs = 200;

    // The menu item's caption: names the report files, the grid-layout section
    // and the log rows ("<caption>表格").
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // The labelled edit whose label text is the field's name (the last one
    // when several match), or nullptr.
    QLineEdit* editForField(const QString& fieldName) const;
    // The label text of a labelled edit of this editor.
    static QString labelOf(const QLineEdit* edit);
    // The visible field's position of an edit box, from its name "EIT<k>"; -1 for other boxes.
    static int editIndex(const QLineEdit* edit);

    // Red message in the status line, back to "等待操作..." after 3000 ms.
    void statusFlash(const QString& text);

    // Copies the grid's current row into the edit boxes; that row becomes the
    // loaded row. The password box is left empty: its digest is never shown.
    void GridToData();

    // The 编号 of the row the edit area holds, loaded by GridToData (a click,
    // F1-F4, the navigation commands); 0 when none is loaded. Moving the
    // selection otherwise changes neither the edit area nor the loaded row.
    // The edit area's caption names it.
    qlonglong loadedKey() const { return m_loadedKey; }
    void clearLoadedRow();

    // Whether visible field k is the password column (shown masked, stored as a digest).
    bool isPasswordField(int k) const;

    // Opens the editor for a menu item's table as a maximized child window in
    // the host's editor area (freed when it closes) and prepares it with SetupEditor.
    static TTabulonFrm* openIn(AppHost& host, const QString& caption);
    AppHost& host() const { return m_host; }

    // Prepares a freshly created editor for the table of a menu item: clears
    // the last query condition, takes the caption, the main window's font and
    // colour, the common grid look and grid editing by the save right.
    void SetupEditor(const QString& caption);
    // Reads the visible definitions and the most recent rows (throws DbError).
    void LoadEditor();

    // Builds the editor at once instead of waiting for Timer1 (tests, hot paths).
    void buildNow();
    bool isBuilt() const { return m_built; }

    // Creates the edit box of visible field k, labelled with the caption.
    void GreateEdit(int k, const QString& caption);
    // Focus colours and input method of an edit box.
    void OnColor(QLineEdit* edit);
    void OnExColor(QLineEdit* edit);
    // Double-click on an edit box: the helper for the field's type.
    void OnDbClK(QLineEdit* edit);
    void SetVarchar(QLineEdit* edit);
    void SetDateTime(QLineEdit* edit);
    void SetBoolean(QLineEdit* edit);
    void SetImage(QLineEdit* edit);

    // The editor's part of the main window's RefreshEditorLayout: resets the
    // filter bar (emptying a non-empty value box re-runs the filter), empties
    // the edit boxes, applies the grid layout.
    void refreshLayout(bool clearEdits, bool resetFilter);
    // Runs a filter that waits for a pause in typing at once.
    void flushFilter();
    // Hands the text of a grid cell being edited to the dataset as a pending edit.
    void commitGridEdit();
    bool filterPending() const;

    // Writes the log row of one print or preview job of the set report.
    void frxReport1AfterPrint();

public slots:
    void Timer1Timer();
    void Timer2Timer();
    void RzComboBox1Change();
    void Edit1DblClick();
    void N1Click();
    void RzBmpButton1Click();
    void DBGrid1CellClick(const QModelIndex& index);

signals:
    // The grid's dataset was re-run (statement, filter or command).
    void dataSetReopened();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void createFilterBar();
    void createGrid();
    void createEditArea();
    void showLoadedRow();
    void maskPasswordColumns();
    // Window key preview: Escape, Return. True when the key was used.
    bool FormKeyPress(QKeyEvent* e, QWidget* target);
    void gridReturn();
    void closeEditor();
    bool gridEditable() const;
    void hookGridSelection();
    void gridCurrentChanged(const QModelIndex& current);
    void dataSetRowChanged(int row);
    bool fetchProgress(int done, int total);
    void filterValueChanged();
    // Sets the edit area's height: its rows of boxes, within the window.
    void fitEditArea();

    AppHost& m_host;
    QString m_caption;
    int m_editAreaHeight = DesignedEditAreaHeight;
    bool m_built = false;
    qlonglong m_loadedKey = 0;
    bool m_shown = false;
    bool m_syncingRow = false;
    bool m_valueTyped = false;
    bool m_countFlashPending = false;   // the filter's count goes to the status line when it arrives
    QTimer* m_filterTimer = nullptr;
    QPointer<QProgressDialog> m_progress;
    QElapsedTimer m_fetchClock;
    bool m_fetchBusy = false;
    QMetaObject::Connection m_selectionHook;
};
