// The two forms of a stored password: the system's MD5 digest and the salted
// slow form, each recognised and checked; nothing else matches anything.
#include "db/PasswordHash.h"
#include "platform/TextUtil.h"

#include <QtTest>

class TestPasswordHash : public QObject {
    Q_OBJECT

private slots:
    // Two hashes of the same password differ, yet each matches it. A trailing space or a removed
    // space stops the match, so the password is not trimmed before hashing.
    void slowFormIsSaltedAndFitsTheColumn()
    {
        const QString a = PasswordHash::make(QStringLiteral("密码 1"), PasswordHash::Form::Argon2id);
        const QString b = PasswordHash::make(QStringLiteral("密码 1"), PasswordHash::Form::Argon2id);
        QVERIFY(a != b);   // a salt of its own each time
        QCOMPARE(a.size(), 47);
        QVERIFY(a.startsWith(QLatin1String("$A1$")));
        QCOMPARE(PasswordHash::formOf(a), std::optional(PasswordHash::Form::Argon2id));
        QVERIFY(PasswordHash::matches(QStringLiteral("密码 1"), a));
        QVERIFY(PasswordHash::matches(QStringLiteral("密码 1"), b));
        QVERIFY(!PasswordHash::matches(QStringLiteral("密码 1 "), a));
        QVERIFY(!PasswordHash::matches(QStringLiteral("密码1"), a));
    }

    void stored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<int>("form");   // -1: neither
        const QString md5 = TextUtil::passwordDigest(QStringLiteral("你好"));
        QTest::newRow("md5") << md5 << "你好" << true << int(PasswordHash::Form::Md5);
        // The upper-cased digest still matches and is still recognised as MD5, so digest
        // comparison ignores case.
        QTest::newRow("md5 upper case") << md5.toUpper() << "你好" << true << int(PasswordHash::Form::Md5);
        QTest::newRow("md5 other password") << md5 << "你" << false << int(PasswordHash::Form::Md5);
        QTest::newRow("md5 of the empty password") << TextUtil::passwordDigest(QString()) << "" << true
                                                   << int(PasswordHash::Form::Md5);
        // Text that is neither form matches nothing, not even the same text typed as the password.
        QTest::newRow("plain text") << "你好" << "你好" << false << -1;
        QTest::newRow("empty") << "" << "" << false << -1;
        // The prefix alone is not enough: a slow form that is too short, or whose remainder is not
        // base64, gets no form and matches nothing.
        QTest::newRow("slow form cut short") << "$A1$AAAA" << "" << false << -1;
        QTest::newRow("slow form not base64") << "$A1$*******************************************" << "" << false << -1;
    }
    void stored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, password);
        QFETCH(bool, matches);
        QFETCH(int, form);
        QCOMPARE(PasswordHash::matches(password, stored), matches);
        const auto f = PasswordHash::formOf(stored);
        // An empty optional becomes -1 so it can be compared with the data column.
        QCOMPARE(f ? int(*f) : -1, form);
    }

    void md5FormIsTheSystemsDigest()
    {
        // The MD5 form from make is the same text as passwordDigest, so stored digests made either
        // way are interchangeable.
        QCOMPARE(PasswordHash::make(QStringLiteral("你好"), PasswordHash::Form::Md5),
                 TextUtil::passwordDigest(QStringLiteral("你好")));
    }
};

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "test_password_hash.moc"
