/*
 * Tests an ini reader and writer. A missing file reads as defaults, sections and keys are looked
 * up without regard to case, and changes reach the disk only on flush or destruction. Each test
 * writes raw bytes into a temporary directory and opens an IniFile on them. It then reads or
 * writes values and compares the exact bytes written back, so line endings, line order, comments
 * and the output encoding are all checked. Input is GB18030, UTF-16 with a byte-order mark or
 * plain text; every tested output is UTF-8.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

// The temporary directory lives as long as the test object, so every slot shares it and a file
// from one slot can still be there in the next.
class TestIniFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Always writes Option.ini with truncation, so each call replaces whatever an earlier test
    // left there. The result of open is not checked.
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("Option.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    // Returns the raw bytes so that comparisons see line endings and encoding, not decoded text.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void missingFileGivesDefaultsAndFirstWriteCreatesIt()
    {
        // The subdirectory new does not exist yet, so the first flush has to create it as well as
        // the file.
        const QString path = dir.filePath(QStringLiteral("new/ParaQry.ini"));
        IniFile ini(path);
        QCOMPARE(ini.readString(QStringLiteral("标题"), QStringLiteral("标题"), QStringLiteral("Tabulon平台")),
                 QStringLiteral("Tabulon平台"));
        QCOMPARE(ini.readInteger(QStringLiteral("Font"), QStringLiteral("Size"), 9), 9);
        // Reading alone leaves the file uncreated.
        QVERIFY(!QFile::exists(path));
        ini.writeString(QStringLiteral("时间条件"), QStringLiteral("Dt3"), QStringLiteral("2024-01-01"));
        QVERIFY(ini.flush());
        // With no existing file to copy line endings from, the new lines end in CR LF.
        QCOMPARE(read(path), QByteArray("[时间条件]\r\nDt3=2024-01-01\r\n"));
    }

    void sectionsAndKeysIgnoreCase()
    {
        const QString path = write("[Font]\r\nSize=12\r\n[时间条件]\r\nDT3=2024-05-06\r\n");
        IniFile ini(path);
        QCOMPARE(ini.readInteger(QStringLiteral("font"), QStringLiteral("SIZE"), 9), 12);
        QCOMPARE(ini.readDate(QStringLiteral("时间条件"), QStringLiteral("Dt3"), QDate()), QDate(2024, 5, 6));
        ini.writeString(QStringLiteral("时间条件"), QStringLiteral("Dt3"), QStringLiteral("2025-01-02"));
        QVERIFY(ini.flush());
        const QByteArray text = read(path);
        // The write found the existing key despite the different case and replaced its value in
        // place rather than adding a Dt3 line.
        QVERIFY(text.contains("DT3=2025-01-02"));   // the key keeps its spelling, one key only
        QCOMPARE(text.count("2025-01-02"), 1);
    }

    void rewriteKeepsOrderCommentsAndUnknownLines()
    {
        const QString path = write("; settings\n[A]\nx=1\nunknown line\n\n[B]\ny=2\n");
        IniFile ini(path);
        ini.writeString(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("3"));
        ini.writeString(QStringLiteral("B"), QStringLiteral("y"), QStringLiteral("4"));
        ini.writeString(QStringLiteral("C"), QStringLiteral("w"), QStringLiteral("5"));
        QVERIFY(ini.flush());
        // The file used bare LF and keeps it. The new z goes after the last line of A, before the
        // blank line, and the changed y stays where it was. The new section C is added at the end,
        // after a blank line.
        QCOMPARE(read(path), QByteArray("; settings\n[A]\nx=1\nunknown line\nz=3\n\n[B]\ny=4\n\n[C]\nw=5\n"));
    }

    // A value read from elsewhere (an imported name) cannot add lines to the file.
    void lineBreaksInAValueStayInIt()
    {
        const QString path = write("[LeiJi]\r\n1#=5.00\r\n");
        IniFile ini(path);
        // The value holds CR LF, a lone LF and a trailing CR around text that looks like a section
        // header and a key.
        ini.writeString(QStringLiteral("1#"), QStringLiteral("KeHuMingCHeng"), QStringLiteral("甲\r\n[LeiJi]\n1#=99\r"));
        QVERIFY(ini.flush());
        const IniFile again(path);
        QCOMPARE(again.readString(QStringLiteral("LeiJi"), QStringLiteral("1#")), QStringLiteral("5.00"));
        // The CR LF pair and the lone LF each became one space, and the trailing CR left nothing,
        // so the whole value stays on one line.
        QCOMPARE(again.readString(QStringLiteral("1#"), QStringLiteral("KeHuMingCHeng")), QStringLiteral("甲 [LeiJi] 1#=99"));
        // Sections come back in file order and LeiJi appears once, so no part of the value was
        // read as a header.
        QCOMPARE(again.sections(), (QStringList{QStringLiteral("LeiJi"), QStringLiteral("1#")}));
    }

    void typedReads_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("boolWithDefaultTrue");
        QTest::addColumn<int>("intWithDefault7");
        QTest::newRow("one") << QByteArray("1") << true << 1;
        QTest::newRow("zero") << QByteArray("0") << false << 0;
        QTest::newRow("any non-zero") << QByteArray("-3") << true << -3;
        // A value that is not a number, or is empty, gives the default in both reads. readBool
        // treats any non-zero number as true.
        QTest::newRow("unreadable") << QByteArray("abc") << true << 7;
        QTest::newRow("empty") << QByteArray("") << true << 7;
        // Blanks around a number are ignored by both reads.
        QTest::newRow("blanks") << QByteArray(" 12 ") << true << 12;
    }
    void typedReads()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, boolWithDefaultTrue);
        QFETCH(int, intWithDefault7);
        IniFile ini(write("[S]\nk=" + value + "\n"));
        QCOMPARE(ini.readBool(QStringLiteral("S"), QStringLiteral("k"), true), boolWithDefaultTrue);
        QCOMPARE(ini.readInteger(QStringLiteral("S"), QStringLiteral("k"), 7), intWithDefault7);
    }

    void colourAboveSignedRangeWraps()
    {
        IniFile ini(write("[backdrop]\nbackdropcolor=4294967295\n"));
        // 4294967295 is 2^32 - 1, with all 32 bits set, which as a signed 32-bit int is -1.
        QCOMPARE(ini.readColor(QStringLiteral("backdrop"), QStringLiteral("backdropcolor"), 0), -1);
    }

    void readsGb18030FilesAndWritesUtf8()
    {
        QStringEncoder gb("GB18030");
        const QByteArray legacy = gb.encode(QStringLiteral("[标题]\r\n标题=加油站管理\r\n"));
        const QString path = write(legacy);
        IniFile ini(path);
        QCOMPARE(ini.readString(QStringLiteral("标题"), QStringLiteral("标题")), QStringLiteral("加油站管理"));
        ini.writeInteger(QStringLiteral("Formnum"), QStringLiteral("Num"), 300);
        QVERIFY(ini.flush());
        // The GB18030 text comes back as UTF-8. The new section follows a blank line and uses the
        // file's CR LF endings.
        QCOMPARE(QString::fromUtf8(read(path)), QStringLiteral("[标题]\r\n标题=加油站管理\r\n\r\n[Formnum]\r\nNum=300\r\n"));
    }

    // Windows saves "Unicode" files as UTF-16 with a byte-order mark.
    void readsUtf16FilesAndWritesUtf8_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::newRow("little-endian") << int(QStringEncoder::Utf16LE);
        QTest::newRow("big-endian") << int(QStringEncoder::Utf16BE);
    }
    void readsUtf16FilesAndWritesUtf8()
    {
        QFETCH(int, encoding);
        // WriteBom puts the byte-order mark at the start of the encoded bytes.
        QStringEncoder utf16(QStringEncoder::Encoding(encoding), QStringEncoder::Flag::WriteBom);
        const QString path = write(utf16.encode(QStringLiteral("; 设置\r\n[标题]\r\n标题=加油站管理\r\n[Formnum]\r\nNum=20\r\n")));
        IniFile ini(path);
        QCOMPARE(ini.readString(QStringLiteral("标题"), QStringLiteral("标题")), QStringLiteral("加油站管理"));
        QCOMPARE(ini.readInteger(QStringLiteral("formnum"), QStringLiteral("num"), 0), 20);
        ini.writeInteger(QStringLiteral("Formnum"), QStringLiteral("Num"), 300);
        QVERIFY(ini.flush());
        // Num already existed, so it changes in place, the comment line is kept and no blank line
        // is added.
        QCOMPARE(QString::fromUtf8(read(path)),
                 QStringLiteral("; 设置\r\n[标题]\r\n标题=加油站管理\r\n[Formnum]\r\nNum=300\r\n"));
    }

    void dateTimeRoundTrip()
    {
        const QString path = dir.filePath(QStringLiteral("dt.ini"));
        {
            IniFile ini(path);
            ini.writeDateTime(QStringLiteral("ExitWindows"), QStringLiteral("time"), QDateTime(QDate(2024, 2, 29), QTime(23, 5, 9)));
            ini.writeTime(QStringLiteral("ExitWindows"), QStringLiteral("t"), QTime(7, 30));
        }   // the destructor writes pending changes
        IniFile ini(path);
        // The section and key are given in different case than they were written with.
        QCOMPARE(ini.readDateTime(QStringLiteral("exitwindows"), QStringLiteral("TIME"), QDateTime()),
                 QDateTime(QDate(2024, 2, 29), QTime(23, 5, 9)));
        QCOMPARE(ini.readTime(QStringLiteral("ExitWindows"), QStringLiteral("t"), QTime()), QTime(7, 30));
        // A key that is not present gives the default time.
        QCOMPARE(ini.readTime(QStringLiteral("ExitWindows"), QStringLiteral("missing"), QTime(1, 2)), QTime(1, 2));
    }

    void failedWriteIsReported()
    {
        // A regular file where the directory should be: no user, root included, can write there.
        write("not a directory");
        const QString path = dir.filePath(QStringLiteral("Option.ini/ParaQry.ini"));
        IniFile ini(path);
        ini.writeString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
        QString error;
        QVERIFY(!ini.flush(&error));
        QVERIFY(error.contains(QStringLiteral("ParaQry.ini")));
        // After a failed flush, the changes still count as unwritten.
        QVERIFY(ini.isDirty());
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
