// Every seed of the backup fuzz target and every backup that once made the
// restore fail (fuzz/regressions/backup/) goes through the same entry point as
// under the fuzzer: none may crash, hang, restore a damaged database or change
// the database when it is refused.
#include "fuzz/FuzzBackup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

class TestFuzzBackup : public QObject {
    Q_OBJECT

private slots:
    void inputs_data()
    {
        QTest::addColumn<QString>("path");
        const QString root = qEnvironmentVariable("TABULON_SOURCE_DIR") + QStringLiteral("/fuzz/");
        int cases = 0;
        for (const QString kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
            const QDir dir(root + kind + QStringLiteral("/backup"));
            for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
                QTest::newRow(qPrintable(kind + QLatin1Char('/') + file)) << dir.filePath(file);
                ++cases;
            }
        }
        QVERIFY2(cases > 0, "no seeds found");
    }

    void inputs()
    {
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QElapsedTimer timer;
        timer.start();
        tabulon::fuzz::readBackup(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size()));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestFuzzBackup)
#include "tst_fuzz_backup.moc"
