// Where settings files are read and written: beside a writable program, in the
// user's settings directory for an installed program the user cannot write.
#include "platform/AppPaths.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using AppPaths::SettingsLocation;

namespace {

// The parent directories are made first. A failed open is reported by QVERIFY, but it only leaves
// this helper, and the calling test goes on.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// An unreadable or missing file reads as empty, so comparing against expected content fails rather
// than throwing.
QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    // Whether the variable was set is kept apart from its value. A variable set to empty is then
    // restored as set, and an unset one is unset again.
    explicit EnvGuard(const char* name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// SettingsLocation is built directly from a program directory, a user directory and a writable
// flag. Most cases can then choose the flag without changing real permissions. Only
// locationOfARealDirectory lets of() test a directory.
class TestSettingsLocation : public QObject {
    Q_OBJECT

private slots:
    void settingsFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isSettings");
        // Either separator is accepted and names compare without case. A name counts as a settings
        // file only at the top of the program's directory, never under files, Picture or Restore,
        // and the database file is not one.
        QTest::newRow("Option.ini") << "\\Option.ini" << true;
        QTest::newRow("ParaQry.ini, slash") << "/ParaQry.ini" << true;
        QTest::newRow("Para.wdv, other case") << "\\para.WDV" << true;
        QTest::newRow("set report") << "\\销售记录.fr3" << true;
        QTest::newRow("one-record report") << "\\销售记录.XLS" << true;
        QTest::newRow("delivered report template") << "\\files\\报表.fr3" << false;
        QTest::newRow("delivered workbook template") << "\\files\\工作表.xls" << false;
        QTest::newRow("background picture") << "\\Picture\\image1.jpg" << false;
        QTest::newRow("restore program") << "\\Restore\\Restore" << false;
        QTest::newRow("database file") << "\\tabulon.db" << false;
    }
    void settingsFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, isSettings);
        QCOMPARE(AppPaths::isSettingsFileName(name), isSettings);
    }

    // A program directory the user can write keeps everything beside the program.
    void writableProgramDirKeepsFilesBeside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("new settings file") << "\\Option.ini";
        QTest::newRow("report file") << "\\客户.fr3";
        QTest::newRow("template") << "\\files\\报表.fr3";
    }
    void writableProgramDirKeepsFilesBeside()
    {
        QFETCH(QString, name);
        QTemporaryDir program, user;
        const QString userDir = user.filePath(QStringLiteral("tabulon"));
        // The third argument says the program directory is writable. With it true, every name
        // resolves beside the program.
        const SettingsLocation where(program.path(), userDir, true);
        QVERIFY(!where.usesUserDir());
        QCOMPARE(where.file(name), AppPaths::join(program.path(), name));
        QCOMPARE(where.find(name), AppPaths::join(program.path(), name));
        // Resolving names must not create the user's directory when it is not used.
        QVERIFY(!QFileInfo::exists(userDir));
    }

    // Not writable, nothing anywhere yet: the first write creates the user's file.
    void firstWriteGoesToTheUserDir()
    {
        QTemporaryDir program, user;
        const QString userDir = user.filePath(QStringLiteral("config/tabulon"));
        // With the flag false, the user directory is used. find already names the user's file even
        // though neither copy exists yet.
        const SettingsLocation where(program.path(), userDir, false);
        QVERIFY(where.usesUserDir());
        const QString own = userDir + QStringLiteral("/Option.ini");
        QCOMPARE(where.find(QStringLiteral("\\Option.ini")), own);

        const QString path = where.file(QStringLiteral("\\Option.ini"));
        QCOMPARE(path, own);
        IniFile ini(path);
        ini.writeBool(QStringLiteral("ClearScreen"), QStringLiteral("ClearScreen"), true);
        QString error;
        QVERIFY2(ini.flush(&error), qPrintable(error));
        QVERIFY(QFileInfo::exists(own));
        QVERIFY(!QFileInfo::exists(program.filePath(QStringLiteral("Option.ini"))));
    }

    // Not writable, a file beside the program only: it is read from there and
    // copied to the user's directory before anything is written.
    void programCopyIsReadThenCopiedForWriting()
    {
        QTemporaryDir program, user;
        const QString userDir = user.filePath(QStringLiteral("tabulon"));
        const QString beside = program.filePath(QStringLiteral("ParaQry.ini"));
        writeText(beside, "[时间条件]\nCombobox=2\n");
        // The copy beside the program is made read-only, the way an installed file is.
        QFile::setPermissions(beside, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const SettingsLocation where(program.path(), userDir, false);

        // While the user has no copy, find reads the program's copy and copies nothing.
        QCOMPARE(where.find(QStringLiteral("\\ParaQry.ini")), beside);
        QVERIFY(!QFileInfo::exists(userDir + QStringLiteral("/ParaQry.ini")));

        const QString path = where.file(QStringLiteral("\\ParaQry.ini"));
        // file() is the path for writing. The IniFile below reads 2 from it, so the program's copy
        // was copied there before this returned.
        QCOMPARE(path, userDir + QStringLiteral("/ParaQry.ini"));
        {
            IniFile ini(path);
            QCOMPARE(ini.readInteger(QStringLiteral("时间条件"), QStringLiteral("Combobox"), 0), 2);
            ini.writeInteger(QStringLiteral("时间条件"), QStringLiteral("Combobox"), 1);
            QString error;
            QVERIFY2(ini.flush(&error), qPrintable(error));
        }
        QCOMPARE(IniFile(path).readInteger(QStringLiteral("时间条件"), QStringLiteral("Combobox"), 0), 1);
        // Writing 1 changed only the user's copy. The program's copy still holds 2.
        QCOMPARE(readText(beside), QByteArray("[时间条件]\nCombobox=2\n"));
        // From now on the user's copy is the one found.
        QCOMPARE(where.find(QStringLiteral("\\ParaQry.ini")), path);
    }

    // The user's copy of Para.wdv, which holds the database password, is
    // readable by the user alone, whatever the program's copy allows.
    void usersCopyOfParaIsPrivate()
    {
        QTemporaryDir program, user;
        const QString userDir = user.filePath(QStringLiteral("tabulon"));
        const QString beside = program.filePath(QStringLiteral("Para.wdv"));
        writeText(beside, "parameters");
        // The program's copy can be read by group and others. The copy made for the user must not
        // keep those bits.
        QFile::setPermissions(beside, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
        const SettingsLocation where(program.path(), userDir, false);
        const QString path = where.file(QStringLiteral("\\Para.wdv"));
        QCOMPARE(path, userDir + QStringLiteral("/Para.wdv"));
        QCOMPARE(readText(path), QByteArray("parameters"));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther;
        // Any read or write bit for group or others fails this compare.
        QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    }

    void userCopyComesFirst_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Option.ini") << "\\Option.ini";
        QTest::newRow("Para.wdv") << "\\Para.wdv";
        QTest::newRow("report file") << "\\销售记录.xls";
    }
    void userCopyComesFirst()
    {
        QFETCH(QString, name);
        QTemporaryDir program, user;
        const QString userDir = user.filePath(QStringLiteral("tabulon"));
        // Both directories hold the name with different contents, so the text read back shows
        // which one find and file chose.
        writeText(AppPaths::join(program.path(), name), "program");
        writeText(AppPaths::join(userDir, name), "user");
        const SettingsLocation where(program.path(), userDir, false);
        QCOMPARE(readText(where.find(name)), QByteArray("user"));
        QCOMPARE(readText(where.file(name)), QByteArray("user"));
    }

    // Delivered files are never redirected, even when they are missing.
    void deliveredFilesStayBesideTheProgram()
    {
        QTemporaryDir program, user;
        const QString userDir = user.filePath(QStringLiteral("tabulon"));
        // A user copy of a delivered template exists, yet both methods still name the program's
        // path.
        writeText(userDir + QStringLiteral("/files/报表.fr3"), "user");
        const SettingsLocation where(program.path(), userDir, false);
        for (const QString name : {QStringLiteral("\\files\\报表.fr3"), QStringLiteral("\\Picture\\image1.jpg"),
                                   QStringLiteral("\\Restore\\Restore")}) {
            QCOMPARE(where.file(name), AppPaths::join(program.path(), name));
            QCOMPARE(where.find(name), AppPaths::join(program.path(), name));
        }
    }

    void userConfigDirFollowsXdg_data()
    {
        QTest::addColumn<QString>("xdg");        // "-" = unset
        QTest::addColumn<QString>("expectedBase"); // "HOME" = <home>/.config
        QTest::newRow("set") << "XDG" << "XDG";
        QTest::newRow("unset") << "-" << "HOME";
        QTest::newRow("empty") << "" << "HOME";
        // A relative XDG_CONFIG_HOME is treated like an unset or empty one, and the directory
        // falls back to .config under HOME.
        QTest::newRow("relative is ignored") << "relative/config" << "HOME";
    }
    void userConfigDirFollowsXdg()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, expectedBase);
        EnvGuard guardXdg("XDG_CONFIG_HOME");
        EnvGuard guardHome("HOME");
        QTemporaryDir home, config;
        qputenv("HOME", QFile::encodeName(home.path()));
        if (xdg == QLatin1String("-"))
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg == QLatin1String("XDG") ? config.path() : xdg));
        const QString base = expectedBase == QLatin1String("XDG") ? config.path() : home.path() + QStringLiteral("/.config");
        // Both sides end in "/tabulon". cleanPath keeps a trailing slash or doubled separator in
        // the expected path from failing the compare.
        QCOMPARE(AppPaths::userConfigDir(), QDir::cleanPath(base + QStringLiteral("/tabulon")));
    }

    // The real check of the program's directory, on directories the test makes.
    void locationOfARealDirectory()
    {
        EnvGuard guardXdg("XDG_CONFIG_HOME");
        QTemporaryDir program, config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

        // A fresh temporary directory is writable, so of() keeps files beside the program. The
        // user directory is still computed from XDG_CONFIG_HOME.
        const SettingsLocation writable = SettingsLocation::of(program.path());
        QVERIFY(!writable.usesUserDir());
        QCOMPARE(writable.userDir(), config.filePath(QStringLiteral("tabulon")));

        const QString installed = program.filePath(QStringLiteral("lib/tabulon"));
        QVERIFY(QDir().mkpath(installed));
        QFile::setPermissions(installed, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                             | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        // Writability is measured, and of() runs, while the directory is read-only. Write
        // permission is then given back before any skip or check, so the temporary directory can
        // still be removed.
        const bool stillWritable = AppPaths::isWritableDir(installed);
        const SettingsLocation readOnly = SettingsLocation::of(installed);
        QFile::setPermissions(installed, QFile::permissions(installed) | QFileDevice::WriteOwner);
        if (stillWritable)
            QSKIP("this user can write a read-only directory (root); the package test runs the installed program as an unprivileged user");
        QVERIFY(readOnly.usesUserDir());
        QCOMPARE(readOnly.file(QStringLiteral("\\Option.ini")), config.filePath(QStringLiteral("tabulon/Option.ini")));
    }
};

// No window is needed: the cases only resolve paths and touch files.
QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "test_settings_location.moc"
