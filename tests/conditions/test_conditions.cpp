// The conditions dialog: presets, the time-range fragment and its state in ParaQry.ini.
#include "app/TDM.h"
#include "platform/IniFile.h"
#include "summaries/conditions/TSetDataBaseFrm.h"
#include "summaries/conditions/TimeRangeSettings.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

using Preset = TSetDataBaseFrm::Preset;
// Registering Preset as a metatype lets QTest::addColumn and QFETCH carry it as a data-driven
// column.
Q_DECLARE_METATYPE(TSetDataBaseFrm::Preset)

class TestConditions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Built over the temporary directory in initTestCase and freed in cleanupTestCase; every
    // dialog in these tests is constructed from this one object.
    std::unique_ptr<TDM> m_dm;

    // Path of the settings file the dialog reads and writes, placed in the same temporary
    // directory that is handed to TDM.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("ParaQry.ini")); }

    // Pickers 1 and 2 hold the start date and time, 3 and 4 the end date and time; going through
    // this helper always sets a complete range.
    static void setRange(TSetDataBaseFrm& f, const QDateTime& start, const QDateTime& end)
    {
        f.DateTimePicker1->setDate(start.date());
        f.DateTimePicker2->setTime(start.time());
        f.DateTimePicker3->setDate(end.date());
        f.DateTimePicker4->setTime(end.time());
    }

private slots:
    void initTestCase()
    {
        // Without a usable temporary directory every later path would be wrong, so the whole case
        // stops here.
        QVERIFY(m_dir.isValid());
        m_dm = std::make_unique<TDM>(m_dir.path());
    }
    void cleanupTestCase() { m_dm.reset(); }
    // Deleting the file before every test makes each one start from the no-file defaults, unless
    // the test writes its own file first.
    void init() { QFile::remove(iniPath()); }

    // Each row gives the preset, the date taken as today and the expected start and end dates;
    // setsTimes says whether the preset also rewrites both times.
    void presets_data()
    {
        QTest::addColumn<Preset>("preset");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("setsTimes");
        QTest::newRow("today") << Preset::Today << QDate(2024, 3, 5) << QDate(2024, 3, 5) << QDate(2024, 3, 5) << true;
        // 2024-03-10 is a Sunday whose week starts on Monday 2024-03-04, so a week runs Monday to
        // Sunday and Sunday is its last day.
        QTest::newRow("week on a Sunday") << Preset::Week << QDate(2024, 3, 10) << QDate(2024, 3, 4) << QDate(2024, 3, 10) << true;
        QTest::newRow("week on a Monday") << Preset::Week << QDate(2024, 3, 4) << QDate(2024, 3, 4) << QDate(2024, 3, 10) << true;
        // 2025-01-01 is a Wednesday; its week starts on Monday 2024-12-30, so the start falls in
        // the previous year.
        QTest::newRow("week across the year") << Preset::Week << QDate(2025, 1, 1) << QDate(2024, 12, 30) << QDate(2025, 1, 5) << true;
        // 2024 is a leap year, so February ends on the 29th.
        QTest::newRow("month of a leap February") << Preset::Month << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29) << true;
        QTest::newRow("month December") << Preset::Month << QDate(2023, 12, 31) << QDate(2023, 12, 1) << QDate(2023, 12, 31) << true;
        // Quarter rows expect both times left as they were, unlike every other preset.
        QTest::newRow("quarter in February") << Preset::Quarter << QDate(2024, 2, 15) << QDate(2024, 1, 1) << QDate(2024, 3, 31) << false;
        QTest::newRow("quarter in June") << Preset::Quarter << QDate(2024, 6, 30) << QDate(2024, 4, 1) << QDate(2024, 6, 30) << false;
        QTest::newRow("quarter in July") << Preset::Quarter << QDate(2024, 7, 1) << QDate(2024, 7, 1) << QDate(2024, 9, 30) << false;
        QTest::newRow("quarter in November") << Preset::Quarter << QDate(2024, 11, 5) << QDate(2024, 10, 1) << QDate(2024, 12, 31) << false;
        QTest::newRow("year") << Preset::Year << QDate(2024, 6, 1) << QDate(2024, 1, 1) << QDate(2024, 12, 31) << true;
    }
    void presets()
    {
        QFETCH(Preset, preset);
        QFETCH(QDate, today);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(bool, setsTimes);
        TSetDataBaseFrm f(*m_dm);
        // An odd time that no preset writes, so the checks can tell whether applyPreset set
        // 00:00:00 and 23:59:59 or left the times alone.
        const QTime before(10, 11, 12);
        f.DateTimePicker2->setTime(before);
        f.DateTimePicker4->setTime(before);
        f.applyPreset(preset, today);
        QCOMPARE(f.DateTimePicker1->date(), start);
        QCOMPARE(f.DateTimePicker3->date(), end);
        QCOMPARE(f.DateTimePicker2->time(), setsTimes ? QTime(0, 0, 0) : before);
        QCOMPARE(f.DateTimePicker4->time(), setsTimes ? QTime(23, 59, 59) : before);
    }

    // The buttons use the current date.
    void presetButtonsAndNow()
    {
        TSetDataBaseFrm f(*m_dm);
        // The button passes no date of its own, so the expected month edges are built from
        // QDate::currentDate.
        f.findChild<QPushButton*>(QStringLiteral("MonthBtn"))->click();
        const QDate today = QDate::currentDate();
        QCOMPARE(f.DateTimePicker1->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(f.DateTimePicker3->date().day(), today.daysInMonth());
        f.StartNowBtn->click();
        f.EndNowBtn->click();
        for (QTimeEdit* t : {f.DateTimePicker2, f.DateTimePicker4})
            QVERIFY(qAbs(t->time().secsTo(QTime::currentTime())) <= 2);
        QCOMPARE(f.StartNowBtn->toolTip(), QStringLiteral("现在时刻"));
    }

    // choice selects radio button 1, 2 or 3; expected is the whole fragment, with two spaces after
    // the column name and both bounds written as yyyy-MM-dd hh:mm:ss.
    void timeCondition_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("expected");
        const QDateTime jan1(QDate(2024, 1, 1), QTime(0, 0, 0));
        const QDateTime jan31(QDate(2024, 1, 31), QTime(23, 59, 59));
        QTest::newRow("创建日期") << 1 << jan1 << jan31
                               << " (创建日期  between '2024-01-01 00:00:00' and '2024-01-31 23:59:59')";
        QTest::newRow("修改日期") << 2 << jan1 << jan31
                               << " (修改日期  between '2024-01-01 00:00:00' and '2024-01-31 23:59:59')";
        // With the third button the column name is the combo box's current text, here item 2, 日期.
        QTest::newRow("chosen column") << 3 << jan1 << jan31
                                       << " (日期  between '2024-01-01 00:00:00' and '2024-01-31 23:59:59')";
        // Equal start and end give an empty fragment rather than a zero-length range.
        QTest::newRow("equal bounds") << 1 << jan1 << jan1 << "";
        // A start after the end is kept in the given order, neither swapped nor dropped.
        QTest::newRow("start after end") << 1 << jan31 << jan1
                                         << " (创建日期  between '2024-01-31 23:59:59' and '2024-01-01 00:00:00')";
    }
    void timeCondition()
    {
        QFETCH(int, choice);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, expected);
        TSetDataBaseFrm f(*m_dm);
        // The third choice takes its column from the current item, so items must exist before an
        // index is set.
        f.ComboBox1->addItems({QStringLiteral("全部显示"), QStringLiteral("编号"), QStringLiteral("日期")});
        // The dialog is shown so that the check after the click can see that it was hidden.
        f.show();
        (choice == 1 ? f.RadioButton1 : choice == 2 ? f.RadioButton2 : f.RadioButton3)->setChecked(true);
        f.ComboBox1->setCurrentIndex(2);
        setRange(f, start, end);
        // The Or button accepts the dialog, sets Relation to " or " and builds TimeCondition from
        // the chosen column and the range.
        f.OrBtn->click();
        QVERIFY(!f.isVisible());
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(f.Relation, QStringLiteral(" or "));
        QCOMPARE(f.TimeCondition, expected);
    }

    // Closing with the close box: " and ", no condition, and the state is still saved.
    void closeBoxSavesState()
    {
        {
            // The enclosing block destroys this dialog before the file is read back, so what it
            // wrote is on disk for the checks below.
            TSetDataBaseFrm f(*m_dm);
            f.ComboBox1->addItems({QStringLiteral("全部显示"), QStringLiteral("编号"), QStringLiteral("日期")});
            f.show();
            f.RadioButton3->setChecked(true);
            f.ComboBox1->setCurrentIndex(2);
            setRange(f, QDateTime(QDate(2008, 4, 7), QTime(0, 0)), QDateTime(QDate(2009, 5, 8), QTime(8, 5, 0)));
            // Closing without a button leaves Relation at " and " and TimeCondition empty, yet the
            // section 时间条件 is still written.
            f.close();
            QCOMPARE(f.Relation, QStringLiteral(" and "));
            QCOMPARE(f.TimeCondition, QString());
        }
        const IniFile ini(iniPath());
        const QString s = QStringLiteral("时间条件");
        // Value stores the radio choice, 1 to 3, and Combobox the selected index.
        QCOMPARE(ini.readInteger(s, QStringLiteral("Value"), 0), 3);
        QCOMPARE(ini.readInteger(s, QStringLiteral("Combobox"), 0), 2);
        QCOMPARE(ini.readDate(s, QStringLiteral("DT1"), {}), QDate(2008, 4, 7));
        // The end is written under the keys Dt3 and Dt4.
        QFile file(iniPath());
        // The raw text is searched because the end keys differ in letter case from DT1 and DT2;
        // the leading newline requires each key at a line start.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("\nDt3=")) && text.contains(QStringLiteral("\nDt4=")), qPrintable(text));

        // A second dialog over the same file restores the choice, the index and all four pickers;
        // index 2 can be restored only because the three items are added before show.
        TSetDataBaseFrm again(*m_dm);
        again.ComboBox1->addItems({QStringLiteral("全部显示"), QStringLiteral("编号"), QStringLiteral("日期")});
        again.show();
        QVERIFY(again.RadioButton3->isChecked());
        QCOMPARE(again.ComboBox1->currentIndex(), 2);
        QCOMPARE(again.DateTimePicker1->date(), QDate(2008, 4, 7));
        QCOMPARE(again.DateTimePicker2->time(), QTime(0, 0));
        QCOMPARE(again.DateTimePicker3->date(), QDate(2009, 5, 8));
        QCOMPARE(again.DateTimePicker4->time(), QTime(8, 5, 0));
        again.AndBtn->click();
        QCOMPARE(again.Relation, QStringLiteral(" and "));
        QCOMPARE(again.TimeCondition,
                 QStringLiteral(" (日期  between '2008-04-07 00:00:00' and '2009-05-08 08:05:00')"));
    }

    // A file from an earlier installation: short dates, keys in other letter
    // cases, Value 3 with nothing selected; unreadable values give the defaults.
    void readsEarlierFiles_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("radio");
        QTest::addColumn<int>("combo");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        // Keys in other letter cases, unpadded dates and hours and CRLF line ends must all be
        // read; Combobox -1 leaves no item selected.
        QTest::newRow("Dt3/Dt4, Value 3, none selected")
            << "[时间条件]\r\nvalue=3\r\nCOMBOBOX=-1\r\nDT1=2008-4-7\r\nDT2=0:00:00\r\nDt3=2008-4-30\r\nDt4=8:05:00\r\n" << 3 << -1
            << QDateTime(QDate(2008, 4, 7), QTime(0, 0)) << QDateTime(QDate(2008, 4, 30), QTime(8, 5));
        QTest::newRow("DT3/DT4, Value 2")
            << "[时间条件]\r\nValue=2\r\nCombobox=1\r\nDT1=2024-01-01\r\nDT2=00:00:00\r\nDT3=2024-01-31\r\nDT4=23:59:59\r\n" << 2 << 1
            << QDateTime(QDate(2024, 1, 1), QTime(0, 0)) << QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59));
        // Value 7 falls back to the first button, and Combobox 9, past the three items, leaves the
        // index at -1, while the dates and times still load.
        QTest::newRow("unknown Value keeps 创建日期")
            << "[时间条件]\r\nValue=7\r\nCombobox=9\r\nDT1=2024-01-01\r\nDT2=1:02:03\r\nDt3=2024-01-02\r\nDt4=4:05:06\r\n" << 1 << -1
            << QDateTime(QDate(2024, 1, 1), QTime(1, 2, 3)) << QDateTime(QDate(2024, 1, 2), QTime(4, 5, 6));
    }
    void readsEarlierFiles()
    {
        QFETCH(QString, content);
        QFETCH(int, radio);
        QFETCH(int, combo);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written as UTF-8 so the section name reads back as the same characters.
        file.write(content.toUtf8());
        file.close();
        TSetDataBaseFrm f(*m_dm);
        f.ComboBox1->addItems({QStringLiteral("全部显示"), QStringLiteral("编号"), QStringLiteral("日期")});
        f.show();
        QCOMPARE(f.RadioButton1->isChecked(), radio == 1);
        QCOMPARE(f.RadioButton2->isChecked(), radio == 2);
        QCOMPARE(f.RadioButton3->isChecked(), radio == 3);
        QCOMPARE(f.ComboBox1->currentIndex(), combo);
        QCOMPARE(QDateTime(f.DateTimePicker1->date(), f.DateTimePicker2->time()), start);
        QCOMPARE(QDateTime(f.DateTimePicker3->date(), f.DateTimePicker4->time()), end);
        // Closing writes the state again over the file this test wrote.
        f.close();
        // Rewriting keeps a single end-date key.
        const IniFile ini(iniPath());
        // The case-insensitive filter counts DT3 and Dt3 together, so a file that came with DT3
        // must end with one such key, not DT3 beside a new Dt3.
        QCOMPARE(ini.keys(QStringLiteral("时间条件")).filter(QStringLiteral("dt3"), Qt::CaseInsensitive).size(), 1);
    }

    void defaultsWithoutFile()
    {
        // No items are added, so the index stays -1; with no file the first button is checked and
        // both dates are today.
        TSetDataBaseFrm f(*m_dm);
        f.show();
        QVERIFY(f.RadioButton1->isChecked());
        QCOMPARE(f.ComboBox1->currentIndex(), -1);
        QCOMPARE(f.DateTimePicker1->date(), QDate::currentDate());
        QCOMPARE(f.DateTimePicker3->date(), QDate::currentDate());
        QVERIFY(qAbs(f.DateTimePicker2->time().secsTo(QTime::currentTime())) <= 2);
        // Third choice with nothing selected: the fragment names no column.
        f.RadioButton3->setChecked(true);
        // Moving the end to tomorrow keeps the range from being empty, since equal bounds give no
        // fragment at all.
        f.DateTimePicker3->setDate(QDate::currentDate().addDays(1));
        f.AndBtn->click();
        // No combo item is selected, so the column name is empty and two spaces separate the
        // parenthesis from between.
        QVERIFY(f.TimeCondition.startsWith(QStringLiteral(" (  between '")));
        // The And button writes the settings file as well.
        QVERIFY(QFile::exists(iniPath()));
    }
};

QTEST_MAIN(TestConditions)
#include "test_conditions.moc"
