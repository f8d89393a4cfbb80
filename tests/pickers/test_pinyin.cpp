// Pinyin initials by GB2312 code and the pinyin code of a text.
#include "editor/pickers/Pinyin.h"
#include "platform/TextUtil.h"

#include <QtTest>

namespace {

// One row of the letter table: a letter and the first and last code, both included, that give that
// letter.
struct Range {
    char letter;
    int from;
    int to;
};

// The rows are in code order, and each range starts one above where the previous one ends. The
// table therefore covers one unbroken span, from A's first code to Z's last, and the letters I, U
// and V have no range.
const Range kRanges[] = {
    {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB4ED}, {'D', 0xB4EE, 0xB6E9},
    {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0}, {'G', 0xB8C1, 0xB9FD}, {'H', 0xB9FE, 0xBBF6},
    {'J', 0xBBF7, 0xBFA5}, {'K', 0xBFA6, 0xC0AB}, {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2},
    {'N', 0xC4C3, 0xC5B5}, {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9}, {'Q', 0xC6DA, 0xC8BA},
    {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF9}, {'T', 0xCBFA, 0xCDD9}, {'W', 0xCDDA, 0xCEF3},
    {'X', 0xCEF4, 0xD1B8}, {'Y', 0xD1B9, 0xD4D0}, {'Z', 0xD4D1, 0xD7F9},
};

// Builds text from a two-byte code by decoding its high byte and then its low byte as GBK, so
// 0xB0A1 becomes the bytes B0 A1. A value that is no single character may decode to several
// characters.
QString characterOf(int code)
{
    return TextUtil::fromGbk(QByteArray{char(code >> 8), char(code & 0xFF)});
}

} // namespace

class TestPinyin : public QObject {
    Q_OBJECT

private slots:
    // Every range's first and last code, and the codes just outside the table.
    void rangeBoundaries_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("letter");
        for (const Range& r : kRanges) {
            const QString l = QString(QLatin1Char(r.letter));
            // Each letter gets two rows named by letter and hex code, so a failing boundary reads
            // as, for example, "B to B2C0".
            QTest::addRow("%c from %X", r.letter, r.from) << r.from << l;
            QTest::addRow("%c to %X", r.letter, r.to) << r.to << l;
        }
        // 0xB0A0 is one below A's first code and 0xD7FA is one above Z's last code. Both expect a
        // blank, as do the rows that follow.
        QTest::newRow("before A") << 0xB0A0 << QStringLiteral(" ");
        QTest::newRow("after Z") << 0xD7FA << QStringLiteral(" ");
        QTest::newRow("level 2 block") << 0xD8A1 << QStringLiteral(" ");
        QTest::newRow("symbols") << 0xA1A1 << QStringLiteral(" ");
        // 0x6162 has a high byte below 0x80, so its two bytes are two one-byte characters rather
        // than a code in any range.
        QTest::newRow("two Latin bytes") << 0x6162 << QStringLiteral(" ");
    }
    void rangeBoundaries()
    {
        QFETCH(int, code);
        QFETCH(QString, letter);
        QCOMPARE(QString(pinyinInitialOfCode(code)), letter);
        // The same through the character itself, where the code is a character.
        const QString c = characterOf(code);
        // The second check runs only when the code decodes to exactly one character whose GBK
        // bytes give back the same code. The two Latin bytes decode to two characters, so that row
        // skips it.
        if (c.size() == 1 && TextUtil::gbkBytes(c) == QByteArray{char(code >> 8), char(code & 0xFF)})
            QCOMPARE(QString(PinyinInitial(c.at(0))), letter);
    }

    void noLettersIUV()
    {
        // Covers every two-byte value from 0x8140 to 0xFEFE, 32191 in all, including values that
        // lie outside the table.
        for (int code = 0x8140; code <= 0xFEFE; ++code) {
            const QChar c = pinyinInitialOfCode(code);
            QVERIFY(c != 'I' && c != 'U' && c != 'V');
        }
    }

    void characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initial");
        QTest::newRow("啊") << QStringLiteral("啊") << QStringLiteral("A");
        QTest::newRow("北") << QStringLiteral("北") << QStringLiteral("B");
        QTest::newRow("座") << QStringLiteral("座") << QStringLiteral("Z");
        // A Latin letter, a digit and full-width punctuation all lie outside the table, so each
        // gives a blank.
        QTest::newRow("Latin letter") << QStringLiteral("a") << QStringLiteral(" ");
        QTest::newRow("digit") << QStringLiteral("7") << QStringLiteral(" ");
        QTest::newRow("full-width comma") << QStringLiteral("，") << QStringLiteral(" ");
    }
    void characters()
    {
        QFETCH(QString, text);
        QFETCH(QString, initial);
        // Only the first character of the text is looked at, so no row of this table may be empty.
        QCOMPARE(QString(PinyinInitial(text.at(0))), initial);
    }

    void codes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("北京") << QStringLiteral("北京") << QStringLiteral("BJ");
        QTest::newRow("保定") << QStringLiteral("保定") << QStringLiteral("BD");
        QTest::newRow("上海") << QStringLiteral("上海") << QStringLiteral("SH");
        // An empty text has no byte pairs, so its code is empty.
        QTest::newRow("empty") << QString() << QString();
        // 5 bytes: the last odd byte is dropped.
        QTest::newRow("odd byte dropped") << QStringLiteral("北京a") << QStringLiteral("BJ");
        // A leading Latin letter shifts the pairing: 61 B1 | B1 BE | A9.
        QTest::newRow("Latin letter shifts pairs") << QStringLiteral("a北京") << QStringLiteral(" B");
        // The two Latin bytes fill one pair, 61 62, which gives a blank. The Chinese bytes then
        // pair up as they do alone and give B and J.
        QTest::newRow("two Latin letters") << QStringLiteral("ab北京") << QStringLiteral(" BJ");
    }
    void codes()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        // The rows show one letter or blank for each pair of the text's GBK bytes, in order.
        QCOMPARE(pinyinCode(text), code);
    }
};

QTEST_GUILESS_MAIN(TestPinyin)
#include "test_pinyin.moc"
