// The reset of lane totals: the question, then "0.0" for every lane and nothing else.
#include "fuelmon/console/TSetCountToZeroFrm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QFile>
#include <QPushButton>
#include <QtTest>

namespace {

// A file that cannot be opened reads as empty content.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ResetTotalsTest : public QObject
{
    Q_OBJECT

private slots:
    void resetAfterTheQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("reset");
        QTest::newRow("OK") << int(UiServices::Answer::Ok) << true;
        QTest::newRow("Cancel") << int(UiServices::Answer::Cancel) << false;
    }

    void resetAfterTheQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, reset);
        AppFixture app(Backend::Sqlite, false);
        QVERIFY(app.isOpen());
        const QString path = app.appDir() + QStringLiteral("/Option.ini");
        // Besides lane keys, [LeiJi] holds "Note", and other sections hold keys of their own; only
        // lane keys in [LeiJi] may change.
        const QByteArray before = "; lanes\r\n[Font]\r\nSize=12\r\n[LeiJi]\r\n1#=12.50\r\n7#=Null\r\nNote=kept\r\n"
                                  "[7#]\r\nKeHuMingCHeng=北京燃气公司\r\nPinMing=\r\n";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }

        TSetCountToZeroFrm frm(app.host());
        QCOMPARE(frm.RzBitBtn1->text(), QStringLiteral("清零(&A)"));
        QCOMPARE(frm.RzBitBtn2->text(), QStringLiteral("关闭(&C)"));
        // Two answers are queued because the button is pressed twice, and each press asks the
        // question once.
        app.script().answers = {UiServices::Answer(answer), UiServices::Answer(answer)};
        for (int press = 1; press <= 2; ++press) {
            frm.RzBitBtn1->click();
            QCOMPARE(app.script().messages.size(), size_t(press));
            const ScriptedUiServices::Message& m = app.script().messages.back();
            QCOMPARE(m.text, QStringLiteral("您确定要清零吗？"));
            QCOMPARE(m.caption, QStringLiteral("提示！"));
            QCOMPARE(m.buttons, UiServices::Buttons::OkCancel);
            QCOMPARE(m.icon, UiServices::Icon::Information);
        }
        if (!reset) {
            // After Cancel the file must stay byte for byte as it was.
            QCOMPARE(ReadFile(path), before);
            return;
        }
        // Lanes 1 and 7 are set in place, and the other lanes from 2 to 20 are added at the end of
        // [LeiJi], after "Note".
        QByteArray zeros;
        for (int n = 2; n <= 20; ++n) {
            if (n != 7)
                zeros += QByteArray::number(n) + "#=0.0\r\n";
        }
        QCOMPARE(ReadFile(path), QByteArray("; lanes\r\n[Font]\r\nSize=12\r\n[LeiJi]\r\n1#=0.0\r\n7#=0.0\r\nNote=kept\r\n") + zeros
                                     + "[7#]\r\nKeHuMingCHeng=北京燃气公司\r\nPinMing=\r\n");
    }

    void resetCreatesMissingFile()
    {
        AppFixture app(Backend::Sqlite, false);
        QVERIFY(app.isOpen());
        TSetCountToZeroFrm frm(app.host());
        frm.RzBitBtn1Click();
        // Without an Option.ini the file is created with only [LeiJi] and lanes 1 to 20 at "0.0",
        // with CRLF line ends.
        QByteArray expected = "[LeiJi]\r\n";
        for (int n = 1; n <= 20; ++n)
            expected += QByteArray::number(n) + "#=0.0\r\n";
        QCOMPARE(ReadFile(app.appDir() + QStringLiteral("/Option.ini")), expected);
    }
};

QTEST_MAIN(ResetTotalsTest)
#include "tst_reset_totals.moc"
