// The programs started from an installed directory: where they find Para.wdv
// and the database, and where the settings files go. The read-only cases need a
// user who cannot write the directory (ctest runs this test as "nobody" when
// it runs as root, see run_unprivileged.sh); a user who can is told so.
#include "app/TDM.h"
#include "db/DbConnector.h"
#include "db/ParaFile.h"
#include "platform/IniFile.h"
#include "platform/ui/ScriptedUiServices.h"
#include "restore/TForm1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QFileDevice::Permissions kReadOnlyDir = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

bool writePara(const QString& path, const QString& database)
{
    ConnectionSettings s;
    s.backend = Backend::Sqlite;
    s.database = database;
    QString error;
    const bool ok = ParaFile::write(path, s, &error);
    if (!ok)
        qWarning() << error;
    return ok;
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestInstalledStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_installed;   // <root>/lib/tabulon, made read-only by each read-only test
    QString m_config;      // XDG_CONFIG_HOME
    QByteArray m_oldConfig;

    // Makes the installed directory read-only; false (and a skip) when this user can still write it.
    bool makeReadOnly()
    {
        QFile::setPermissions(m_installed, kReadOnlyDir);
        return !QFileInfo(m_installed).isWritable();
    }

private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        m_installed = m_root.filePath(QStringLiteral("lib/tabulon"));
        m_config = m_root.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(m_installed + QStringLiteral("/files")));
        QVERIFY(QDir().mkpath(m_config));
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
    }
    void cleanup()
    {
        if (m_oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        QFile::setPermissions(m_installed, kReadOnlyDir | QFileDevice::WriteOwner);
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
    }

    // Para.wdv and a relative SQLite file in the user's directory; settings go there too.
    void readOnlyInstallationUsesTheUserDirectory()
    {
        const QString userDir = m_config + QStringLiteral("/tabulon");
        QVERIFY(QDir().mkpath(userDir));
        QVERIFY(writePara(userDir + QStringLiteral("/Para.wdv"), QStringLiteral("tabulon.db")));
        if (!makeReadOnly())
            QSKIP("this user can write a read-only directory (root); ctest runs this test unprivileged");

        TDM dm(m_installed);
        QCOMPARE(dm.startUp(true), TDM::StartResult::Ok);
        QVERIFY(QFileInfo(userDir + QStringLiteral("/tabulon.db")).size() > 0);

        QCOMPARE(dm.appFile(QStringLiteral("\\Option.ini")), userDir + QStringLiteral("/Option.ini"));
        {
            IniFile ini(dm.appFile(QStringLiteral("\\Option.ini")));
            ini.writeBool(QStringLiteral("ClearScreen"), QStringLiteral("ClearScreen"), true);
            QString error;
            QVERIFY2(ini.flush(&error), qPrintable(error));
        }
        QVERIFY(IniFile(userDir + QStringLiteral("/Option.ini")).readBool(QStringLiteral("ClearScreen"),
                                                                         QStringLiteral("ClearScreen"), false));
        QCOMPARE(dm.appFile(QStringLiteral("\\销售记录.fr3")), userDir + QStringLiteral("/销售记录.fr3"));
        QCOMPARE(dm.appFile(QStringLiteral("\\files\\报表.fr3")), m_installed + QStringLiteral("/files/报表.fr3"));
        QCOMPARE(entries(m_installed), QStringList{QStringLiteral("files")});
    }

    // A common Para.wdv beside the program is read where it is, not copied.
    // Restore, in the subdirectory Restore, finds the same Para.wdv and database.
    void restoreFindsTheUsersPara()
    {
        const QString userDir = m_config + QStringLiteral("/tabulon");
        QVERIFY(QDir().mkpath(userDir));
        QVERIFY(QDir().mkpath(m_installed + QStringLiteral("/Restore")));
        QVERIFY(writePara(userDir + QStringLiteral("/Para.wdv"), QStringLiteral("tabulon.db")));
        if (!makeReadOnly())
            QSKIP("this user can write a read-only directory (root); ctest runs this test unprivileged");
        {
            TDM dm(m_installed);
            QCOMPARE(dm.startUp(true), TDM::StartResult::Ok);
        }
        ScriptedUiServices script;
        TForm1 form(m_installed + QStringLiteral("/Restore"));
        QVERIFY(form.FormShow());
        QVERIFY(form.isConnected());
        QCOMPARE(form.statusText(), QStringLiteral("数据库服务器连接成功！"));
        QVERIFY(script.messages.empty());
    }

    void readOnlyInstallationReadsACommonPara()
    {
        const QString database = m_root.filePath(QStringLiteral("data/shared.db"));
        QVERIFY(QDir().mkpath(QFileInfo(database).absolutePath()));
        QVERIFY(writePara(m_installed + QStringLiteral("/Para.wdv"), database));
        if (!makeReadOnly())
            QSKIP("this user can write a read-only directory (root); ctest runs this test unprivileged");

        TDM dm(m_installed);
        QCOMPARE(dm.startUp(true), TDM::StartResult::Ok);
        QVERIFY(QFileInfo(database).size() > 0);
        QVERIFY(!QFileInfo::exists(m_config + QStringLiteral("/tabulon/Para.wdv")));
    }

    void readOnlyInstallationWithoutPara()
    {
        if (!makeReadOnly())
            QSKIP("this user can write a read-only directory (root); ctest runs this test unprivileged");
        TDM dm(m_installed);
        QCOMPARE(dm.startUp(), TDM::StartResult::ParaMissing);
    }

    // A directory the user can write keeps everything beside the program, even
    // when the user's directory holds files of another installation.
    void writableInstallationKeepsFilesBeside()
    {
        const QString userDir = m_config + QStringLiteral("/tabulon");
        QVERIFY(QDir().mkpath(userDir));
        QVERIFY(writePara(userDir + QStringLiteral("/Para.wdv"), QStringLiteral("elsewhere.db")));
        QVERIFY(writePara(m_installed + QStringLiteral("/Para.wdv"), QStringLiteral("tabulon.db")));

        TDM dm(m_installed);
        QCOMPARE(dm.startUp(true), TDM::StartResult::Ok);
        QVERIFY(QFileInfo(m_installed + QStringLiteral("/tabulon.db")).size() > 0);
        QVERIFY(!QFileInfo::exists(userDir + QStringLiteral("/elsewhere.db")));
        QCOMPARE(dm.appFile(QStringLiteral("\\ParaQry.ini")), m_installed + QStringLiteral("/ParaQry.ini"));
    }
};

QTEST_MAIN(TestInstalledStartup)
#include "test_installed_startup.moc"
