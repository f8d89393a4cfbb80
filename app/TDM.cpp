#include "TDM.h"

#include "db/DataSetModel.h"
#include "db/DbConnector.h"
#include "db/ParaFile.h"
#include "db/Query.h"
#include "platform/AppPaths.h"
#include "tabledesign/DeliveredDatabase.h"
#include "tabledesign/SchemaOperations.h"

#include <QFileInfo>

TDM::TDM(const QString& appDir, QObject* parent)
    : QObject(parent), AppDir(appDir), m_dialect(makeDialect(Backend::Sqlite)),
      m_maintenance(DatabaseMaintenance::forBackend(Backend::Sqlite))
{
    setObjectName(QStringLiteral("DM"));
}

TDM::~TDM()
{
    DbConnector::close(connectionName());
}

QString TDM::appFile(const QString& name) const
{
    return AppPaths::SettingsLocation::of(AppDir).file(name);
}

TDM::StartResult TDM::startUp()
{
    // Para.wdv is only read here; a relative SQLite file lies beside it.
    const QString paraPath = AppPaths::SettingsLocation::of(AppDir).find(QStringLiteral("\\Para.wdv"));
    const ParaFile::ReadResult para = ParaFile::read(paraPath);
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
    useBackend(Settings.backend);

    const DbConnector::Result r = DbConnector::open(Settings, QFileInfo(paraPath).absolutePath(), connectionName());
    if (!r.ok && !r.unusable.isEmpty()) {
        // The server answered (or could not be asked) for a reason the user must fix.
        m_failureDetail = r.unusable;
        return StartResult::DatabaseFailed;
    }
    if (!r.ok) {
        m_failureDetail = r.errors.join(QStringLiteral("\n"));
        return StartResult::ConnectFailed;
    }
    const QString created = DeliveredDatabase::ensure(connectionName(), *m_dialect);
    if (!created.isEmpty()) {
        m_failureDetail = created;
        return StartResult::DatabaseFailed;
    }
    return StartResult::Ok;
}

QString TDM::supportEmail()
{
    const QByteArray env = qgetenv("TABULON_SUPPORT_EMAIL");
    return env.isEmpty() ? QStringLiteral("support@tabulon.example.com") : QString::fromUtf8(env);
}

QString TDM::connectionFailureMessage(const QString& serverName, const QString& email)
{
    const QString sep = QStringLiteral("\r\n\r\n");
    return QStringLiteral("  登录数据库服务器失败，请按以下顺序查找故障原因:") + sep
           + QStringLiteral("1、请查看数据库服务器") + serverName + QStringLiteral("是否开启;") + sep
           + QStringLiteral("2、请运行数据库服务器配置程序，重新配置数据库服务器;") + sep
           + QStringLiteral("3、请检查通讯线路故障;") + sep
           + QStringLiteral("4、请与E-mail:") + email + QStringLiteral("取得联系。");
}

void TDM::WriteLog(const QString& operatorName, const QString& operationType, const QString& recordText)
{
    Query logqry(connectionName());
    logqry.close();
    logqry.clearSql();
    logqry.addSql(QStringLiteral("insert  into  Bd_系统日志  (操作人,操作类型,原始记录) values (:A,:B,:C)"));
    // Empty texts stay empty texts, not NULL.
    logqry.setParam(QStringLiteral("A"), operatorName.isNull() ? QStringLiteral("") : operatorName);
    logqry.setParam(QStringLiteral("B"), operationType.isNull() ? QStringLiteral("") : operationType);
    logqry.setParam(QStringLiteral("C"), recordText.isNull() ? QStringLiteral("") : recordText);
    logqry.execSql();
}

void TDM::CreateDefinitionTable(const QString& rawName, const QString& operatorName)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        return;
    const QString problem = SchemaOperations::checkTableName(name);
    if (!problem.isEmpty())
        throw DbError(problem);
    SchemaOperations::createDefinitionTable(connectionName(), dialect(), name);
    WriteLog(operatorName, QStringLiteral("建立一个表格"), QString());
}

void TDM::RebuildDataTable(const QString& rawName, const QString& operatorName)
{
    const QString name = rawName.trimmed();
    QString problem = name.isEmpty() ? QStringLiteral("没有表格名称。") : SchemaOperations::checkTableName(name);
    if (!problem.isEmpty())
        throw DbError(problem);
    const QList<FieldDef> defs = SchemaOperations::readDefinitions(connectionName(), name);
    problem = SchemaOperations::checkDefinitions(defs);
    if (!problem.isEmpty())
        throw DbError(problem);
    SchemaOperations::rebuildDataTable(connectionName(), dialect(), name, defs);
    WriteLog(operatorName, QStringLiteral("重建表格"), QString());
}

void TDM::useBackend(Backend backend)
{
    m_dialect = makeDialect(backend);
    m_maintenance = DatabaseMaintenance::forBackend(backend);
    Settings.backend = backend;
    DataSetModel::setOwnReaderConnection(connectionName(), m_dialect->cursorEndsOnOtherStatements());
}
