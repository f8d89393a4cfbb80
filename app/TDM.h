#pragma once

#include "db/ConnectionSettings.h"
#include "db/FieldDef.h"
#include "db/SqlDialect.h"
#include "db/maintenance/DatabaseMaintenance.h"
#include "tabledesign/SchemaOperations.h"

#include <QObject>
#include <QString>
#include <memory>

// The data module: the program's one database connection DE_Voz, its engine's
// dialect and maintenance, where the program's files live, and the operation
// log. No windows: the program's windows are handed it by reference (through
// AppHost) and talk to the user themselves.
class TDM : public QObject {
    Q_OBJECT
public:
    enum class StartResult { Ok, ParaMissing, ParaUnreadable, ConnectFailed, DatabaseMissing, DatabaseEmpty, DatabaseFailed };

    explicit TDM(const QString& appDir, QObject* parent = nullptr);
    ~TDM() override;

    // The start-up steps: Para.wdv, then the connection (login first, integrated
    // authentication second). The delivered database is created only when
    // asked (createDatabase, the program's --create); otherwise a database file
    // that is not there (DatabaseMissing, the detail names the file) or a
    // database without the system's tables (DatabaseEmpty) ends the start-up
    // with nothing created.
    // Shows nothing; app/StartFailure.h shows the fixed message of a failure.
    StartResult startUp(bool createDatabase = false);
    QString startFailureDetail() const { return m_failureDetail; }

    // The fixed text of a failed start-up (the windows add their caption and icon).
    QString startFailureMessage(StartResult result) const;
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
    // The restore program, in the subdirectory Restore of AppDir.
    QString restoreProgram() const;

    // One row of the operation log; throws DbError when the insert fails.
    void WriteLog(const QString& operatorName, const QString& operationType, const QString& recordText);

    // What the user table stores for a typed password on this database: the
    // salted slow form, or the MD5 digest where 系统参数 keeps it for older
    // clients (db/PasswordPolicy.h). Throws DbError.
    QString passwordForStorage(const QString& password) const;

    // Schema operations of the table designer, each logged on success with
    // the table's name. All throw DbError; RebuildDataTable throws before
    // dropping anything when the definitions cannot be used, keeps the rows,
    // leaves the old table when the engine refuses the new one, and changes
    // nothing where values would be lost unless dropLostValues is set (the
    // user was asked, with PlanRebuild's question).
    void CreateDefinitionTable(const QString& name, const QString& operatorName);
    SchemaOperations::RebuildPlan PlanRebuild(const QString& name) const;
    void RebuildDataTable(const QString& name, const QString& operatorName, bool dropLostValues = false);

private:
    std::unique_ptr<SqlDialect> m_dialect;
    std::unique_ptr<DatabaseMaintenance> m_maintenance;
    QString m_failureDetail;
};
