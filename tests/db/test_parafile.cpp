/*
 * Exercises writing and reading the connection-parameters file in a temporary directory. The file
 * is an SQLite database with a Server_IP table, as alter() shows by editing it through the QSQLITE
 * driver. Tests damage, empty or rename parts of it and check which status read reports. They also
 * check that the password is not stored as plain bytes, that the file ends up owner-only, and that
 * a password given to write must be given again to read.
 */
#include "db/ParaFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// kAll covers all nine permission bits, so masking with it ignores any other flags the platform
// reports.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
}

class TestParaFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    ConnectionSettings sample()
    {
        ConnectionSettings s;
        s.backend = Backend::Postgres;
        s.server = QStringLiteral("db.example:5433");
        s.database = QStringLiteral("tabulon");
        s.user = QStringLiteral("operator");
        // A non-ASCII letter, a semicolon and a quote, so the round trip shows that these
        // characters survive.
        s.password = QStringLiteral("pässwort;'x");
        return s;
    }

    // The connection and query live in an inner block so they are destroyed before removeDatabase;
    // removing a connection still in use makes Qt warn and leaves it open.
    void alter(const QString& path, const QStringList& statements)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("alter"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const QString& s : statements)
                QVERIFY2(q.exec(s), qPrintable(s));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("alter"));
    }

private slots:
    void roundTripKeepsThePasswordOutOfTheFile()
    {
        const QString path = dir.filePath(QStringLiteral("Para.wdv"));
        QString error;
        QVERIFY2(ParaFile::write(path, sample(), &error), qPrintable(error));
        const auto r = ParaFile::read(path);
        QCOMPARE(r.status, ParaFile::Status::Ok);
        QCOMPARE(r.settings.backend, Backend::Postgres);
        QCOMPARE(r.settings.server, QStringLiteral("db.example:5433"));
        QCOMPARE(r.settings.database, QStringLiteral("tabulon"));
        QCOMPARE(r.settings.user, QStringLiteral("operator"));
        QCOMPARE(r.settings.password, QStringLiteral("pässwort;'x"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Reads the raw bytes, so the password must be stored in some form other than its plain
        // UTF-8 text.
        QVERIFY(!f.readAll().contains("pässwort"));
        // Other users of the machine cannot read it.
        QCOMPARE(QFileInfo(path).permissions() & kAll, kOwnerOnly);
        // Nor when it replaces a file that they could.
        QVERIFY(QFile::setPermissions(path, kAll));
        QVERIFY(ParaFile::write(path, sample(), &error));
        QCOMPARE(QFileInfo(path).permissions() & kAll, kOwnerOnly);
    }

    void missingFile()
    {
        QCOMPARE(ParaFile::read(dir.filePath(QStringLiteral("none.wdv"))).status, ParaFile::Status::Missing);
    }

    void wrongParametersPassword()
    {
        const QString path = dir.filePath(QStringLiteral("other.wdv"));
        // The fourth argument protects the file with another password; read without it must give
        // Unreadable, and read with the same one gives Ok.
        QVERIFY(ParaFile::write(path, sample(), nullptr, QStringLiteral("another password")));
        const auto r = ParaFile::read(path);
        QCOMPARE(r.status, ParaFile::Status::Unreadable);
        QCOMPARE(ParaFile::read(path, QStringLiteral("another password")).status, ParaFile::Status::Ok);
    }

    void damagedFile()
    {
        const QString path = dir.filePath(QStringLiteral("damaged.wdv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Bytes that are not a valid file must give Unreadable, not Missing.
        f.write(QByteArray(4096, 'x'));
        f.close();
        QCOMPARE(ParaFile::read(path).status, ParaFile::Status::Unreadable);
    }

    void missingServerIpTable()
    {
        const QString path = dir.filePath(QStringLiteral("notable.wdv"));
        QVERIFY(ParaFile::write(path, sample(), nullptr));
        alter(path, {QStringLiteral("drop table Server_IP")});
        QCOMPARE(ParaFile::read(path).status, ParaFile::Status::Unreadable);
    }

    void emptyTableGivesEmptyTexts()
    {
        const QString path = dir.filePath(QStringLiteral("empty.wdv"));
        QVERIFY(ParaFile::write(path, sample(), nullptr));
        // Unlike dropping the table, emptying it still reads as Ok, with every text field empty.
        alter(path, {QStringLiteral("delete from Server_IP")});
        const auto r = ParaFile::read(path);
        QCOMPARE(r.status, ParaFile::Status::Ok);
        QVERIFY(r.settings.server.isEmpty() && r.settings.database.isEmpty() && r.settings.user.isEmpty()
                && r.settings.password.isEmpty());
    }

    void columnsReadWithoutRegardToCase()
    {
        const QString path = dir.filePath(QStringLiteral("case.wdv"));
        QVERIFY(ParaFile::write(path, sample(), nullptr));
        // The renames change only letter case, so read must find the columns without regard to
        // case.
        alter(path, {QStringLiteral("alter table Server_IP rename column IPName to IpName"),
                     QStringLiteral("alter table Server_IP rename column UserPassword to UserPassWord")});
        const auto r = ParaFile::read(path);
        QCOMPARE(r.status, ParaFile::Status::Ok);
        QCOMPARE(r.settings.server, QStringLiteral("db.example:5433"));
        QCOMPARE(r.settings.password, QStringLiteral("pässwort;'x"));
    }
};

QTEST_GUILESS_MAIN(TestParaFile)
#include "test_parafile.moc"
