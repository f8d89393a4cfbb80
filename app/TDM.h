#pragma once

#include "db/ConnectionSettings.h"
#include "db/FieldDef.h"
#include "db/SqlDialect.h"
#include "db/maintenance/DatabaseMaintenance.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <memory>

// The data module: the program's one database connection DE_Voz, where the
// program lives, and the operations every part of the program shares.
class QAbstractItemModel;
class QTableView;
class QWidget;

class TDM : public QObject {
    Q_OBJECT
public:
    enum class StartResult { Ok, ParaMissing, ParaUnreadable, ConnectFailed, DatabaseFailed };

    explicit TDM(const QString& appDir, QObject* parent = nullptr);
    ~TDM() override;

    // The start-up steps: Para.wdv, then the connection (login first, integrated
    // authentication second), then the delivered database where it is missing.
    // Shows nothing; see showStartFailure().
    StartResult startUp();
    // Shows the fixed message for a failed start-up.
    void showStartFailure(StartResult r) const;
    QString startFailureDetail() const { return m_failureDetail; }

    static QString connectionFailureMessage(const QString& serverName, const QString& supportEmail);
    static QString supportEmail();

    // Public fields read by the rest of the program.
    QString AppDir;
    QString ServerName;
    QString DatabaseName;
    QString DbUserName;
    QString DbPassword;
    ConnectionSettings Settings;

    const SqlDialect& dialect() const { return *m_dialect; }
    // Backup, restore and shrink of the database on this engine.
    const DatabaseMaintenance& maintenance() const { return *m_maintenance; }
    // For a connection DE_Voz opened elsewhere (tests, tools): which engine it speaks to.
    void useBackend(Backend backend);
    QString connectionName() const { return QStringLiteral("DE_Voz"); }
    // AppDir + a name such as "\Option.ini". Settings files (Option.ini,
    // ParaQry.ini, report files) come from the user's settings directory when
    // AppDir cannot be written (AppPaths::SettingsLocation).
    QString appFile(const QString& name) const;

    // One row of the operation log; throws DbError when the insert fails.
    void WriteLog(const QString& operatorName, const QString& operationType, const QString& recordText);

    // Schema operations of the table designer, each logged on success.
    // Both throw DbError; RebuildDataTable throws before dropping anything when
    // the definitions cannot be used, and leaves the old table when the engine
    // refuses the new one.
    void CreateDefinitionTable(const QString& name, const QString& operatorName);
    void RebuildDataTable(const QString& name, const QString& operatorName);

    // The main window's look, which dialogs copy (set by the main window).
    struct WindowLook {
        QString fontName = QStringLiteral("仿宋_GB2312");
        int fontSize = 9;
        QColor fontColor = Qt::black;
        QColor windowColor = Qt::white;
    };
    WindowLook Look;

    // The menu dispatch (library tabulon_dispatch): every menu item's click.
    // Fixed captions open the system's dialogs or start programs; any other
    // caption C opens the record editor on Bd_C.
    void GroupItemClick(const QString& caption);
    // Closes the open record editor, if any.
    void CloseEditor();

    // The common look of dialogs and grids, applied just before they are shown.
    void StyleDialog(QWidget* form, const QString& caption) const;
    void StyleGrid(QTableView* grid) const;
    // Sets a grid's rows. On a grid given StyleGrid, title clicks (Ctrl for
    // more columns) sort the rows already fetched on the client.
    static void setGridModel(QTableView* grid, QAbstractItemModel* model);
    // The row of the grid's own model shown at a row of the grid.
    static int sourceRow(const QTableView* grid, int viewRow);

private:
    std::unique_ptr<SqlDialect> m_dialect;
    std::unique_ptr<DatabaseMaintenance> m_maintenance;
    QString m_failureDetail;
};

// The one data module of the running program (created first by main()).
extern TDM* DM;
