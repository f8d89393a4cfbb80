#pragma once

#include "MainSettings.h"
#include "MenuTree.h"
#include "app/host/AppHost.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>

class KeyLocks;
class OverwriteMode;
class QCheckBox;
class QLabel;
class QMdiArea;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolBox;
class QToolButton;
class QWidget;
class TDM;
class TTabulonFrm;

// The main window: a frame for one record editor at a time, the toolbar of
// commands, the menu groups on the left and the status bar. It hosts the
// program's other windows (AppHost).
class TMainForm : public QMainWindow, public AppHost {
    Q_OBJECT
public:
    explicit TMainForm(TDM& dm, QWidget* parent = nullptr);
    ~TMainForm() override;

    // AppHost
    TDM& database() override { return m_dm; }
    EditorSession& session() override { return m_session; }
    const WindowLook& look() const override { return m_look; }
    QWidget* hostWindow() override { return this; }
    QMdiArea* editorArea() override { return m_mdi; }
    bool commandShown(const QString& objectName) const override { return isToolButtonShown(objectName); }
    void setCommandShown(const QString& objectName, bool shown) override { setToolButtonShown(objectName, shown); }
    QStringList menuGroupCaptions() const override;
    void setMenuGroupShown(const QString& caption, bool shown) override;
    // Shows the operator's name in the status bar.
    void setOperator(const QString& name) override;
    void endProgram() override { closeWithoutQuestion(); }

    // The main window's own settings (Option.ini).
    QString TitleText;
    bool ShutdownEnabled = false;
    QTime ShutdownTime;
    QList<QWidget*> MenuGroups;
    QList<int> HotKeyIds;
    QFont WindowFont;
    QColor WindowFontColor;
    QColor WindowColor;
    QColor ToolbarBeginColor;
    QColor ToolbarEndColor;

    QMdiArea* mdiArea() const { return m_mdi; }
    QToolButton* toolButton(const QString& objectName) const;
    QCheckBox* autoClearBox() const { return m_autoClear; }
    bool autoClear() const;
    QString menuError() const { return m_menuError; }

    // The open record editor, or nullptr (at most one is open).
    TTabulonFrm* editor() const;
    bool hasEditor() const { return editor() != nullptr; }

    // The editor refresh after commands, the filter bar and the editor's build.
    void RefreshEditorLayout(bool ClearEdits, bool ResetFilter);

    // Menu item clicks go here; the command dispatch connects to it.
    using ItemHandler = std::function<void(const QString& caption)>;
    void setItemHandler(ItemHandler handler) { m_itemHandler = std::move(handler); }

    // Ends the program without the exit question and without a log row (used
    // when the restore program takes over the database).
    void closeWithoutQuestion() { m_closing = true; m_quiet = true; close(); }

    // Users and rights (UserCommands.cpp): switch user, and the toolbar controls
    // and menu groups that a login shows or hides.
    void connectUserCommands();
    void BtnSecurityClick();
    void setToolButtonShown(const QString& objectName, bool shown);
    bool isToolButtonShown(const QString& objectName) const;
    QString menuGroupCaption(const QWidget* group) const;
    void setMenuGroupShown(QWidget* group, bool shown);
    bool isMenuGroupShown(const QWidget* group) const;
    using AppHost::setMenuGroupShown;

    // Printing and report design (PrintCommands.cpp).
    void connectPrintCommands();
    void PrintBtn1Click();
    void BtnPrintPreviewClick();

    // Record commands on the open editor (RecordCommands.cpp).
    void connectRecordCommands();
    void connectUndoCommand();
    void FirstRecordBtnClick();
    void PreviousRecordBtn1Click();
    void NextRecordBtn1Click();
    void LastRecordBtn1Click();
    void EditBtn1Click();
    void RecycleBtn1Click();
    void BtnRecycleClick();
    void SaveBtn1Click();
    void BtnRefreshClick();
    void BtnUndoClick();

    // Query by example with the conditions dialog (QueryCommand.cpp).
    void connectQueryCommand();
    void ViewBtn1Click();

    // Export, import and the summary window (ExportImportCommands.cpp).
    void connectExportImportCommands();
    void ExportBtn1Click();
    void BtnViewIconsClick();
    void BtnViewListClick();

    // The key-state panes: Caps Lock and Num Lock as the desktop's keyboard has
    // them, Insert as the program's own insert or overwrite mode (KeyPanes.cpp).
    void setKeyLocks(std::unique_ptr<KeyLocks> locks);
    OverwriteMode* overwriteMode() const { return m_overwrite; }
    void updateKeyPanes();

    // Hot keys, "帮助" and the timed power-off (HotKeys.cpp, HelpCommand.cpp, Shutdown.cpp).
    void connectHotKeys();
    void HelpBtn1Click();

public slots:
    void Timer1Timer();
    void GroupOpen();
    void RzCheckBox1Click();
    void BtnExitClick();

signals:
    void firstShown();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Refresh, status flash and log row after an add, save or delete set that was written.
    void afterWrite(const QString& done, const QString& logType, const QString& writtenButFailed);
    void logOverwrite(const QString& type, qlonglong key, const QString& other);
    void applySettings(const MainSettings& s);
    void createToolbar();
    void createLeftPanel();
    void createStatusBar();
    void BuildMenuTree();
    void applyBackground(const MainSettings& s);
    void updateClockAndKeys();
    void createKeyPanes(QStatusBar* bar);

    TDM& m_dm;
    EditorSession m_session;
    WindowLook m_look;
    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QCheckBox* m_autoClear = nullptr;
    QWidget* m_leftPanel = nullptr;
    QToolBox* m_groupBar = nullptr;
    QLabel* m_marquee = nullptr;
    QLabel* m_operatorPane = nullptr;
    QLabel* m_capsPane = nullptr;
    QLabel* m_insertPane = nullptr;
    QLabel* m_numPane = nullptr;
    QLabel* m_clockPane = nullptr;
    std::unique_ptr<KeyLocks> m_keyLocks;
    OverwriteMode* m_overwrite = nullptr;
    QTimer* m_timer1 = nullptr;
    QTimer* m_clock = nullptr;
    QTimer* m_marqueeScroll = nullptr;
    int m_marqueeOffset = 0;
    bool m_autoClearInitial = false;
    bool m_globalHotKeys = false;
    bool m_shown = false;
    bool m_closing = false;
    bool m_quiet = false;
    QString m_menuError;
    ItemHandler m_itemHandler;
};
