/*
 * Holds the program's database connection and settings. startUp reads Para.wdv, switches to its
 * backend, opens and checks the database, prepares and prunes the undo journal and announces the
 * program's presence. It returns one StartResult and leaves the reason in m_failureDetail, which
 * startFailureMessage turns into text. The other methods pass the connection name and dialect to
 * logging, password digests and table creation or rebuild, and log each schema change after it
 * succeeds.
 */
#include "TDM.h"

#include "db/DataSetModel.h"
#include "db/DbConnector.h"
#include "db/DbError.h"
#include "db/OperationLog.h"
#include "db/StoredPassword.h"
#include "db/ParaFile.h"
#include "db/Query.h"
#include "db/journal/UndoJournal.h"
#include "db/maintenance/PreRestoreBackup.h"
#include "platform/IniFile.h"
#include "platform/AppPaths.h"
#include "tabledesign/DeliveredDatabase.h"
#include "tabledesign/SchemaOperations.h"

#include <QFileInfo>

// Starts as SQLite until startUp reads the configured backend and calls useBackend.
TDM::TDM(const QString& appDir, QObject* parent)
    : QObject(parent), AppDir(appDir), m_dialect(makeDialect(Backend::Sqlite)),
      m_maintenance(DatabaseMaintenance::forBackend(Backend::Sqlite))
{
    setObjectName(QStringLiteral("DM"));
}

TDM::~TDM()
{
    // Presence is withdrawn while the connection is still open, and only then is the connection
    // closed.
    m_maintenance->withdrawPresence(connectionName());
    DbConnector::close(connectionName());
}

QString TDM::appFile(const QString& name) const
{
    return AppPaths::SettingsLocation::of(AppDir).file(name);
}

QString TDM::restoreProgram() const
{
    return AppPaths::join(AppDir, QStringLiteral("\\Restore\\Restore"));
}

TDM::StartResult TDM::startUp(bool createDatabase)
{
    // Para.wdv is only read here; a relative SQLite file lies beside it.
    const QString paraPath = AppPaths::SettingsLocation::of(AppDir).find(QStringLiteral("\\Para.wdv"));
    const ParaFile::ReadResult para = ParaFile::read(paraPath);
    // A missing file and an unreadable file are told apart; only the unreadable case keeps a
    // detail.
    if (para.status == ParaFile::Status::Missing)
        return StartResult::ParaMissing;
    if (para.status != ParaFile::Status::Ok) {
        m_failureDetail = para.detail;
        return StartResult::ParaUnreadable;
    }
    Settings = para.settings;
    ServerName = Settings.server;
    DatabaseName = Settings.database;
    DbUserName = Settings.user;
    DbPassword = Settings.password;
    // The dialect and maintenance are switched before the database is opened, so every later step
    // speaks the configured engine.
    useBackend(Settings.backend);

    // A database file that moved away or lies on a share that is not mounted
    // is never replaced by a new one, unless a new one was asked for.
    const QString paraDir = QFileInfo(paraPath).absolutePath();
    const QString missing = DbConnector::missingDatabaseFile(Settings, paraDir);
    // With createDatabase a missing file does not stop the start, and the open below may create
    // it.
    if (!missing.isEmpty() && !createDatabase) {
        m_failureDetail = missing;
        return StartResult::DatabaseMissing;
    }
    const DbConnector::Result r = DbConnector::open(Settings, paraDir, connectionName());
    // A non-empty unusable marks a reason the user must fix (DatabaseFailed). Bare connect errors
    // become ConnectFailed, whose message ignores the detail.
    if (!r.ok && !r.unusable.isEmpty()) {
        // The server answered (or could not be asked) for a reason the user must fix.
        m_failureDetail = r.unusable;
        return StartResult::DatabaseFailed;
    }
    if (!r.ok) {
        m_failureDetail = r.errors.join(QStringLiteral("\n"));
        return StartResult::ConnectFailed;
    }
    try {
        if (!DeliveredDatabase::exists(connectionName(), *m_dialect)) {
            if (!createDatabase) {
                // The connection is closed because the start fails here. The detail prefers the
                // missing file's text over a description of the database.
                DbConnector::close(connectionName());
                m_failureDetail = missing.isEmpty() ? DbConnector::databaseText(Settings, paraDir) : missing;
                return StartResult::DatabaseEmpty;
            }
            DeliveredDatabase::create(connectionName(), *m_dialect);
        }
        // A database of an earlier version gets the undo journal.
        DeliveredDatabase::ensureUndoJournal(connectionName(), *m_dialect);
        // Both checks also run on a database that was just created.
        DeliveredDatabase::ensureUndoRight(connectionName(), *m_dialect);
    } catch (const DbError& e) {
        m_failureDetail = e.message();
        return StartResult::DatabaseFailed;
    }
    // The undo journal keeps its bound (Option.ini, section 撤销日志): the oldest steps go first.
    // The backups taken before restores are kept as long as the journal's steps.
    const IniFile ini(appFile(QStringLiteral("\\Option.ini")));
    // One value bounds both the journal's age and the life of the pre-restore backups; it defaults
    // to 30 days, with at most 1000000 rows.
    const int keepDays = ini.readInteger(QStringLiteral("撤销日志"), QStringLiteral("保留天数"), 30);
    try {
        UndoJournal::prune(connectionName(), keepDays,
                           ini.readInteger(QStringLiteral("撤销日志"), QStringLiteral("最多行数"), 1000000));
    } catch (const DbError&) {
        // The journal is kept as it is; the next start tries again.
    }
    // This runs even when pruning the journal failed.
    PreRestoreBackup::removeExpired(AppDir, keepDays);
    // While the program runs, a restore from the command line knows it is here.
    try {
        m_maintenance->announcePresence(connectionName());
    } catch (const DbError&) {
        // The program works without it; only that restore cannot see it.
    }
    return StartResult::Ok;
}

QString TDM::supportEmail()
{
    // An unset or empty variable falls back to the built-in address.
    const QByteArray env = qgetenv("TABULON_SUPPORT_EMAIL");
    return env.isEmpty() ? QStringLiteral("support@tabulon.example.com") : QString::fromUtf8(env);
}

QString TDM::startFailureMessage(StartResult result) const
{
    const QString createHint = QStringLiteral("如果要新建数据库，请用参数 --create 启动本程序。");
    switch (result) {
    // Ok gives an empty string through the return after the switch.
    case StartResult::Ok: break;
    case StartResult::ParaMissing: return QStringLiteral("数据配置文件没有找到,系统初始化失败！");
    case StartResult::ParaUnreadable: return QStringLiteral("系统初始化失败！");
    // Only the server name and support address go in here, not m_failureDetail.
    case StartResult::ConnectFailed: return connectionFailureMessage(ServerName, supportEmail());
    case StartResult::DatabaseMissing:
        return QStringLiteral("数据库文件没有找到,系统初始化失败！") + QStringLiteral("\n\n") + startFailureDetail()
               + QStringLiteral("\n\n") + createHint;
    case StartResult::DatabaseEmpty:
        return QStringLiteral("数据库中没有本系统的表格,系统初始化失败！") + QStringLiteral("\n\n") + startFailureDetail()
               + QStringLiteral("\n\n") + createHint;
    case StartResult::DatabaseFailed:
        return QStringLiteral("系统初始化失败！") + QStringLiteral("\n\n") + startFailureDetail();
    }
    return {};
}

QString TDM::connectionFailureMessage(const QString& serverName, const QString& email)
{
    // Each step of the list is separated by a blank line written as CR LF twice.
    const QString sep = QStringLiteral("\r\n\r\n");
    return QStringLiteral("  登录数据库服务器失败，请按以下顺序查找故障原因:") + sep
           + QStringLiteral("1、请查看数据库服务器") + serverName + QStringLiteral("是否开启;") + sep
           + QStringLiteral("2、请运行数据库服务器配置程序，重新配置数据库服务器;") + sep
           + QStringLiteral("3、请检查通讯线路故障;") + sep
           + QStringLiteral("4、请与E-mail:") + email + QStringLiteral("取得联系。");
}

void TDM::WriteLog(const QString& operatorName, const QString& operationType, const QString& recordText)
{
    OperationLog::write(connectionName(), operatorName, operationType, recordText);
}

QString TDM::passwordForStorage(const QString& password) const
{
    // The digest depends on the connection and on Option.ini as well as on the password.
    return StoredPassword::digestFor(connectionName(), appFile(QStringLiteral("\\Option.ini")), password);
}

void TDM::CreateDefinitionTable(const QString& rawName, const QString& operatorName)
{
    const QString name = rawName.trimmed();
    // A blank name does nothing and writes no log entry.
    if (name.isEmpty())
        return;
    const QString problem = SchemaOperations::checkTableName(name);
    if (!problem.isEmpty())
        throw DbError(problem);
    SchemaOperations::createDefinitionTable(connectionName(), dialect(), name);
    WriteLog(operatorName, QStringLiteral("建立一个表格"), name + QStringLiteral("表格"));
}

namespace {

// The checked name and definitions of a rebuild (throws DbError).
QList<FieldDef> rebuildDefinitions(const QString& connection, const QString& name)
{
    // An empty name is refused with its own text here, unlike CreateDefinitionTable, which ignores
    // it.
    QString problem = name.isEmpty() ? QStringLiteral("没有表格名称。") : SchemaOperations::checkTableName(name);
    if (!problem.isEmpty())
        throw DbError(problem);
    const QList<FieldDef> defs = SchemaOperations::readDefinitions(connection, name);
    problem = SchemaOperations::checkDefinitions(defs);
    if (!problem.isEmpty())
        throw DbError(problem);
    return defs;
}

} // namespace

SchemaOperations::RebuildPlan TDM::PlanRebuild(const QString& rawName) const
{
    const QString name = rawName.trimmed();
    // Only plans; nothing is changed and nothing is logged.
    return SchemaOperations::planRebuild(connectionName(), dialect(), name, rebuildDefinitions(connectionName(), name));
}

void TDM::RebuildDataTable(const QString& rawName, const QString& operatorName, bool dropLostValues)
{
    const QString name = rawName.trimmed();
    const QList<FieldDef> defs = rebuildDefinitions(connectionName(), name);
    // When the rebuild throws, the log line below is not written.
    SchemaOperations::rebuildDataTable(connectionName(), dialect(), name, defs, dropLostValues, operatorName);
    WriteLog(operatorName, QStringLiteral("重建表格"), name + QStringLiteral("表格"));
}

void TDM::useBackend(Backend backend)
{
    m_dialect = makeDialect(backend);
    m_maintenance = DatabaseMaintenance::forBackend(backend);
    Settings.backend = backend;
    // The model is told whether this engine's open cursor ends when other statements run on the
    // connection.
    DataSetModel::setOwnReaderConnection(connectionName(), m_dialect->cursorEndsOnOtherStatements());
}
