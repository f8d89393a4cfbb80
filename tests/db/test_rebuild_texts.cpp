// The statements of the rebuild that keeps a data table's rows, in the SQL
// Server dialect's texts (no SQL Server runs here: the texts are the test),
// and the engine type names read from the catalogs.
#include "db/SqlServerDialect.h"

#include <QtTest>

namespace {
// Every FieldDef built here has decimals "53", and its width defaults to "10".
FieldDef def(const QString& name, const QString& type, const QString& width = QStringLiteral("10"))
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = width;
    d.decimals = QStringLiteral("53");
    return d;
}
} // namespace

// These declarations let QTest::addColumn store FieldDef and StoredKind values in the test data.
Q_DECLARE_METATYPE(FieldDef)
Q_DECLARE_METATYPE(StoredKind)

class TestRebuildTexts : public QObject {
    Q_OBJECT
    SqlServerDialect ms;

private slots:
    void statements_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // Joins the lines of each statement with CRLF and puts a "GO" line between statements. For
        // example, holdRows's two-line IF/drop and its select become "IF …\r\ndrop
        // …\r\nGO\r\nselect …".
        const auto text = [](const QList<QStringList>& statements) {
            QStringList out;
            for (const QStringList& s : statements)
                out << s.join(QStringLiteral("\r\n"));
            return out.join(QStringLiteral("\r\nGO\r\n"));
        };
        // The expected text is compared exactly, doubled spaces included. :A takes the table name,
        // computed columns are left out, and columns come in column_id order.
        QTest::newRow("stored columns") << ms.storedColumnsQuery()
                                        << QStringLiteral("select  c.name  as  Name,  t.name  as  Type  from  sys.columns  c"
                                                          "  join  sys.types  t  on  t.user_type_id = c.user_type_id"
                                                          "  where  c.object_id = object_id(:A)  and  c.is_computed = 0"
                                                          "  order  by  c.column_id");
        QTest::newRow("hold rows") << text(ms.holdRows(QStringLiteral("Bd_客户")))
                                   << QStringLiteral("IF OBJECT_ID('tempdb..#rebuild_rows') IS NOT NULL\r\n"
                                                     "drop  table  #rebuild_rows\r\nGO\r\n"
                                                     "select  *  into  #rebuild_rows  from  Bd_客户");
        // The two lists are passed equal here. IDENTITY_INSERT is switched on around the insert so
        // the held 编号 values go back unchanged, then switched off.
        QTest::newRow("put back rows with their 编号")
            << text(ms.putBackRows(QStringLiteral("Bd_客户"), {QStringLiteral("编号"), QStringLiteral("名称")},
                                   {QStringLiteral("编号"), QStringLiteral("名称")}))
            << QStringLiteral("SET IDENTITY_INSERT Bd_客户 ON\r\nGO\r\n"
                              "insert  into  Bd_客户  (编号,名称)\r\nselect  编号,名称  from  #rebuild_rows\r\nGO\r\n"
                              "SET IDENTITY_INSERT Bd_客户 OFF");
        // Drops the temporary table that hold rows filled.
        QTest::newRow("drop held rows") << text(ms.dropHeldRows()) << QStringLiteral("drop  table  #rebuild_rows");
    }
    void statements()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Each conversion gives NULL, never an error, where the server cannot convert.
    void conversions_data()
    {
        QTest::addColumn<StoredKind>("from");
        QTest::addColumn<FieldDef>("to");
        QTest::addColumn<QString>("value");
        // DATALENGTH counts bytes, and the CASE has no ELSE, so text longer than 20 bytes becomes
        // NULL.
        QTest::newRow("text kept, width in bytes") << StoredKind::Text << def("名称", "VarChar", "20")
                                                   << "CASE WHEN DATALENGTH(名称) <= 20 THEN 名称 END";
        // NULLIF turns a text that is blank after trimming into NULL, and TRY_CAST gives NULL
        // instead of an error for non-numbers.
        QTest::newRow("text to int") << StoredKind::Text << def("数量", "Int")
                                     << "TRY_CAST(NULLIF(LTRIM(RTRIM(数量)), '') AS int)";
        QTest::newRow("text to float") << StoredKind::Text << def("单价", "Float")
                                       << "TRY_CAST(NULLIF(LTRIM(RTRIM(单价)), '') AS float)";
        // Style 120 is yyyy-mm-dd hh:mi:ss, which the server reads the same whatever its language
        // setting.
        QTest::newRow("text to date, language-independent") << StoredKind::Text << def("日期", "DateTime")
                                                             << "TRY_CONVERT(datetime, NULLIF(LTRIM(RTRIM(日期)), ''), 120)";
        // Only these four trimmed, lower-cased words convert; any other word falls through the
        // CASE to NULL.
        QTest::newRow("text to bit")
            << StoredKind::Text << def("在用", "Boolean")
            << "CASE LOWER(LTRIM(RTRIM(在用))) WHEN 'true' THEN 1 WHEN '1' THEN 1 WHEN 'false' THEN 0 WHEN '0' THEN 0 END";
        // Rounds before casting, so 2.5 becomes 3 instead of being truncated to 2.
        QTest::newRow("float to int, rounded") << StoredKind::Real << def("数量", "Int") << "TRY_CAST(ROUND(数量, 0) AS int)";
        // The float becomes text only if that text casts back to the same float. That expression
        // then appears twice, once inside the byte-width check and once as the result.
        QTest::newRow("float to text, only where it reads back")
            << StoredKind::Real << def("单价", "VarChar", "30")
            << "CASE WHEN DATALENGTH(CASE WHEN CAST(CONVERT(varchar(50), 单价) AS float) = 单价 THEN CONVERT(varchar(50), "
               "单价) END) <= 30 THEN CASE WHEN CAST(CONVERT(varchar(50), 单价) AS float) = 单价 THEN CONVERT(varchar(50), "
               "单价) END END";
        QTest::newRow("date to text") << StoredKind::DateTime << def("日期", "VarChar", "19")
                                      << "CASE WHEN DATALENGTH(CONVERT(varchar(19), 日期, 120)) <= 19 THEN "
                                         "CONVERT(varchar(19), 日期, 120) END";
        // The same kind needs no conversion, so the bare column name is the value.
        QTest::newRow("int kept") << StoredKind::Integer << def("数量", "int") << "数量";
        QTest::newRow("int to bit") << StoredKind::Integer << def("在用", "Boolean") << "CASE WHEN 在用 <> 0 THEN 1 ELSE 0 END";
        QTest::newRow("bit to int") << StoredKind::Bit << def("在用", "Int") << "CAST(在用 AS int)";
        // There is no conversion from a date to an int, so every row gets NULL.
        QTest::newRow("date to int: nothing") << StoredKind::DateTime << def("日期", "Int") << "NULL";
        // The expected bound is 50, not the field's width of 8, so the dialect treats this column
        // name apart from its width.
        QTest::newRow("password column") << StoredKind::Text << def("用户密码", "VarChar", "8")
                                         << "CASE WHEN DATALENGTH(用户密码) <= 50 THEN 用户密码 END";
    }
    void conversions()
    {
        QFETCH(StoredKind, from);
        QFETCH(FieldDef, to);
        QFETCH(QString, value);
        // The third argument is the source column's name, here the same as the target field's
        // name.
        QCOMPARE(ms.convertedValue(from, to, to.name), value);
    }

    void storedKinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<StoredKind>("kind");
        // Names in several cases and multi-word spellings, as different engines' catalogs report
        // them, map to one kind.
        for (const char* t : {"varchar", "nvarchar", "TEXT", "character varying"})
            QTest::newRow(t) << QString::fromLatin1(t) << StoredKind::Text;
        for (const char* t : {"int", "INTEGER", "smallint", "bigint"})
            QTest::newRow(t) << QString::fromLatin1(t) << StoredKind::Integer;
        for (const char* t : {"float", "REAL", "double precision"})
            QTest::newRow(t) << QString::fromLatin1(t) << StoredKind::Real;
        for (const char* t : {"datetime", "timestamp without time zone"})
            QTest::newRow(t) << QString::fromLatin1(t) << StoredKind::DateTime;
        QTest::newRow("bit") << QStringLiteral("bit") << StoredKind::Bit;
    }
    void storedKinds()
    {
        QFETCH(QString, type);
        QFETCH(StoredKind, kind);
        // `storedKind` is called on SqlDialect itself, with no dialect object.
        QCOMPARE(SqlDialect::storedKind(type), kind);
    }
};

QTEST_MAIN(TestRebuildTexts)
#include "test_rebuild_texts.moc"
