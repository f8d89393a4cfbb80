// Every seed of the fuzz targets and every input that once made a reader fail
// (fuzz/regressions/<target>/) goes through the same entry points as under the fuzzer,
// here without it: none may crash, hang or abort.
#include "fuzz/FuzzEntries.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

using namespace tabulon::fuzz;

class TestFuzzRegressions : public QObject {
    Q_OBJECT

private slots:
    void inputs_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("path");
        const QString root = qEnvironmentVariable("TABULON_SOURCE_DIR") + QStringLiteral("/fuzz/");
        int cases = 0;
        for (size_t t = 0; t < targets().size(); ++t) {
            const QString name = QString::fromLatin1(targets()[t].name);
            for (const QString kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
                const QDir dir(root + kind + QLatin1Char('/') + name);
                for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
                    QTest::newRow(qPrintable(name + QLatin1Char('/') + kind + QLatin1Char('/') + file))
                        << int(t) << dir.filePath(file);
                    ++cases;
                }
            }
        }
        QVERIFY2(cases >= int(targets().size()), "no seeds found");
    }

    void inputs()
    {
        QFETCH(int, target);
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QElapsedTimer timer;
        timer.start();
        targets()[size_t(target)].entry(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size()));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzz_regressions.moc"
