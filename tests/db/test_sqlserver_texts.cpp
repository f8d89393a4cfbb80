// The SQL Server statements, character for character.
#include "db/DbConnector.h"
#include "db/FreeTdsConnectionString.h"
#include "db/SqlServerDialect.h"
#include "db/SqliteDialect.h"
#include "db/PostgresDialect.h"

#include <QtTest>

namespace {
// Builds a FieldDef from plain strings so each data row reads as one call. Width and decimals stay
// text and default to "10" and "0"; the field is nullable and has no formula unless given.
FieldDef def(const QString& name, const QString& type, const QString& width = QStringLiteral("10"),
             const QString& decimals = QStringLiteral("0"), bool allowNull = true, const QString& formula = {})
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = width;
    d.decimals = decimals;
    d.allowNull = allowNull;
    d.formula = formula;
    return d;
}
} // namespace

// QTest::addColumn<FieldDef> and QFETCH can only carry a type registered with Qt's meta-type
// system.
Q_DECLARE_METATYPE(FieldDef)

class TestSqlServerTexts : public QObject {
    Q_OBJECT
    SqlServerDialect ms;

private slots:
    // Each row pairs a dialect call's output with the exact text expected, with blanks, tabs and
    // CRLF breaks included. statements() compares them one row at a time.
    void statements_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // dropTableIfExists returns several lines, so joining them with "\r\n" gives the whole
        // statement as one string. The prefix and the name form the object name: "Bsys_" + "客户"
        // appears as N'Bsys_客户' in the lookup and as Bsys_客户 in the drop.
        QTest::newRow("drop-if-exists definitions")
            << ms.dropTableIfExists(QStringLiteral("Bsys_"), QStringLiteral("客户")).join(QStringLiteral("\r\n"))
            << QStringLiteral("IF EXISTS(SELECT name\r\n FROM \t sysobjects\r\nWHERE  name=N'Bsys_客户')\r\ndrop  table Bsys_客户");
        QTest::newRow("drop-if-exists data")
            << ms.dropTableIfExists(QStringLiteral("Bd_"), QStringLiteral("客户")).join(QStringLiteral("\r\n"))
            << QStringLiteral("IF EXISTS(SELECT name\r\n FROM \t sysobjects\r\nWHERE  name=N'Bd_客户')\r\ndrop  table Bd_客户");
        // For SQL Server, selectTop returns the statement unchanged with its TOP clause. The
        // SQLite and PostgreSQL dialects rewrite it, as tested at the end.
        QTest::newRow("top 1 of Server_IP")
            << ms.selectTop(QStringLiteral("select   top  1   *  from   Server_IP"))
            << QStringLiteral("select   top  1   *  from   Server_IP");
        QTest::newRow("definition tables")
            << ms.listTablesLike(QStringLiteral("Bsys_%"))
            << QStringLiteral("Select  Name   From   Sysobjects   where   Name like 'Bsys_%'");
        // Joining with '|' marks where each returned line ends. The expected text holds nine
        // columns, each with its own null and default rules.
        QTest::newRow("definition table create")
            << ms.createDefinitionTable(QStringLiteral("客户")).join('|')
            << QStringLiteral("Create  Table  Bsys_客户|(编号  int,|字段名称  Varchar(20) not null,|"
                              "字段类型  Varchar(12) not  null,|字段宽度  Varchar(5) not null,|"
                              "小数位    Varchar(5) not null,|允许为空  bit default(1) not null,|"
                              "计算公式  Varchar(30) null,|是否可见     bit default(1) not null,|"
                              "是否汉字输入 bit default(1))");
        // An empty field list still yields three fixed columns: an identity key and two dates
        // defaulting to getdate().
        QTest::newRow("data table without definitions")
            << ms.createDataTable(QStringLiteral("空表"), {}).join('|')
            << QStringLiteral("create  table  Bd_空表|(编号  INT  IDENTITY Primary  Key,|"
                              "创建日期 DateTime Default  (getdate()) not  null,|"
                              "修改日期 DateTime Default  (getdate()) not  null)");
        // No blank stands between the closing quote and "with"; the expected text keeps that
        // exactly.
        QTest::newRow("backup")
            << ms.backupStatement(QStringLiteral("Tabulon"), QStringLiteral("D:\\备份\\a.bak"))
            << QStringLiteral("backup  database Tabulon  to  disk=N'D:\\备份\\a.bak'with  init");
        QTest::newRow("shrink") << ms.shrinkStatement(QStringLiteral("Tabulon"))
                                << QStringLiteral("dbcc  shrinkdatabase(Tabulon)");
    }
    void statements()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Each row maps one FieldDef to the single column line columnLine writes, one row per type
    // branch.
    void columnLines_data()
    {
        QTest::addColumn<FieldDef>("field");
        QTest::addColumn<QString>("line");
        QTest::newRow("varchar nullable") << def(QStringLiteral("名称"), QStringLiteral("VarChar"), QStringLiteral("20"))
                                          << QStringLiteral("名称 VarChar(20)   NULL,");
        QTest::newRow("varchar small letters, not null")
            << def(QStringLiteral("名称"), QStringLiteral("varchar"), QStringLiteral("8"), QStringLiteral("0"), false)
            << QStringLiteral("名称 varchar(8)   NOT NULL,");
        // A field named 用户密码 ignores its definition: width 10 still becomes Varchar(50) with a
        // fixed default and not null.
        QTest::newRow("password") << def(QStringLiteral("用户密码"), QStringLiteral("VarChar"), QStringLiteral("10"))
                                  << QStringLiteral("用户密码  Varchar(50) Default  ('d41d8cd98f00b204e9800998ecf8427e') not  null,");
        // A formula takes precedence: type, width and null flag are dropped, and the line is "name
        // as formula".
        QTest::newRow("computed")
            << def(QStringLiteral("金额"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("2"), false,
                   QStringLiteral("单价*数量"))
            << QStringLiteral("金额 as 单价*数量,");
        // Image is written as Varchar with the field's own width, here 100.
        QTest::newRow("image") << def(QStringLiteral("照片"), QStringLiteral("Image"), QStringLiteral("100"))
                               << QStringLiteral("照片 Varchar (100)   NULL,");
        QTest::newRow("boolean") << def(QStringLiteral("在用"), QStringLiteral("Boolean"), QStringLiteral("1"))
                                 << QStringLiteral("在用 bit Default (0)  NULL,");
        QTest::newRow("int") << def(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0"), false)
                             << QStringLiteral("数量 Int   Default (0)  NOT NULL,");
        // Float takes the decimals as its argument, so decimals "2" gives Float(2), whatever the
        // width.
        QTest::newRow("float") << def(QStringLiteral("单价"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("2"))
                               << QStringLiteral("单价 Float(2) Default (0.0)  NULL,");
        QTest::newRow("datetime") << def(QStringLiteral("日期"), QStringLiteral("DateTime"), QStringLiteral("8"))
                                  << QStringLiteral("日期 DateTime   NULL,");
        // A type outside the handled ones gives an empty string, not a column line.
        QTest::newRow("unknown type") << def(QStringLiteral("x"), QStringLiteral("Text")) << QString();
    }
    void columnLines()
    {
        QFETCH(FieldDef, field);
        QFETCH(QString, line);
        QCOMPARE(ms.columnLine(field), line);
    }

    // Both texts below come from the same settings, with the server given with an instance name.
    void connectionTexts()
    {
        ConnectionSettings s;
        s.backend = Backend::SqlServer;
        s.server = QStringLiteral("srv\\SQL2008");
        s.database = QStringLiteral("Tabulon");
        s.user = QStringLiteral("sa");
        s.password = QStringLiteral("p;w");
        // The OLE DB login text places the password as typed, so "p;w" stays unbraced. The server
        // name is repeated as the Workstation ID.
        QCOMPARE(DbConnector::sqlServerLoginText(s),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=p;w;Persist Security Info=True;User ID=sa;"
                                "Initial Catalog=Tabulon;Data Source=srv\\SQL2008;Use Procedure for Prepare=1;"
                                "Auto Translate=True;Packet Size=4096;Workstation ID=srv\\SQL2008;"
                                "Use Encryption for Data=False;Tag with column collation when possible=False"));
        // The integrated-security text keeps User ID but carries no password.
        QCOMPARE(DbConnector::sqlServerIntegratedText(s),
                 QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;User ID=sa;"
                                "Initial Catalog=Tabulon;Data Source=srv\\SQL2008"));
        // A password holding the separator is braced as the driver reads it (nothing doubled).
        s.password = QStringLiteral("p;w}x;SERVER=evil");
        // The password is wrapped in braces with its inner "}" left single. The driver then reads
        // the whole value, separators included, as one PWD entry, and the real SERVER entry comes
        // after UID and DATABASE.
        QCOMPARE(FreeTdsConnectionString::build(s, false).text,
                 QStringLiteral("DRIVER={FreeTDS};PWD={p;w}x;SERVER=evil};UID=sa;DATABASE=Tabulon;SERVER=srv\\SQL2008;"
                                "PacketSize=4096;WSID=srv\\SQL2008;TDS_Version=7.4;ClientCharset=UTF-8;"));
        // A trusted connection leaves out UID and PWD and adds Trusted_Connection=Yes.
        QCOMPARE(FreeTdsConnectionString::build(s, true).text,
                 QStringLiteral("DRIVER={FreeTDS};DATABASE=Tabulon;SERVER=srv\\SQL2008;Trusted_Connection=Yes;"
                                "TDS_Version=7.4;ClientCharset=UTF-8;"));
    }

    // Engines without TOP lose the blanks before "top" and the clause with its count, and " limit
    // N" goes at the end. For example, "select   top  1   *" drops "   top  1", leaving "select
    // *", then gains " limit 1".
    void topRewriteForOtherEngines_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("withLimit");
        QTest::newRow("server ip") << QStringLiteral("select   top  1   *  from   Server_IP")
                                   << QStringLiteral("select   *  from   Server_IP limit 1");
        QTest::newRow("editor") << QStringLiteral("SELECT  top 300 编号,名称 FROM Bd_客户 ORDER  BY 创建日期 DESC")
                                << QStringLiteral("SELECT 编号,名称 FROM Bd_客户 ORDER  BY 创建日期 DESC limit 300");
        // The match ignores case ("Top"). The limit follows the whole statement, past the CRLF and
        // the ORDER BY.
        QTest::newRow("two lines") << QStringLiteral("Select  Top  10000  *  from  BD_付油记录\r\norder  by  编号  Desc")
                                   << QStringLiteral("Select  *  from  BD_付油记录\r\norder  by  编号  Desc limit 10000");
        // A statement without TOP passes through unchanged, and no limit is added.
        QTest::newRow("no top") << QStringLiteral("select * from a") << QStringLiteral("select * from a");
    }
    void topRewriteForOtherEngines()
    {
        QFETCH(QString, statement);
        QFETCH(QString, withLimit);
        // Both dialects must produce the identical rewritten text from the same input.
        QCOMPARE(SqliteDialect().selectTop(statement), withLimit);
        QCOMPARE(PostgresDialect().selectTop(statement), withLimit);
    }
};

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestSqlServerTexts)
#include "test_sqlserver_texts.moc"
