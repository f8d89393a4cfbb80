// The query command's statement: its five lines in the system's text, and the
// literals each engine compares typed texts as.
#include "db/SqlServerDialect.h"
#include "db/SqliteDialect.h"
#include "db/PostgresDialect.h"
#include "mainwin/QueryStatement.h"

#include <QtTest>

using QueryStatement::Edit;

namespace {

// The time condition text, with its leading blank, as the caller passes it; the expected
// conditions below append it unchanged after the relation word.
const QString kJanuary = QStringLiteral(" (创建日期  between '2024-01-01 00:00:00' and '2024-01-31 23:59:59')");

// Builds an Input for Bd_客户 with two typed edits, 名称 as text and 数量 as Int. An empty or blank
// typed text adds no condition. The relation joins the edits' conditions, and the time text, when
// given, is appended as one more condition.
QueryStatement::Input customers(const QString& name, const QString& amount, const QString& relation = QStringLiteral(" and "),
                                const QString& time = {})
{
    QueryStatement::Input in;
    // 编号 comes first in the column list but has no entry in fieldNames or fieldTypes. The totals
    // line writes 0 in its place, and the two type names pair with 名称 and 数量 in order.
    in.columnList = QStringLiteral("编号,名称,数量");
    in.table = QStringLiteral("Bd_客户");
    in.fieldNames = {QStringLiteral("名称"), QStringLiteral("数量")};
    in.fieldTypes = {QStringLiteral("VarChar"), QStringLiteral("Int")};
    in.edits = {Edit{QStringLiteral("名称"), FieldType::VarChar, name}, Edit{QStringLiteral("数量"), FieldType::Int, amount}};
    in.relation = relation;
    in.timeCondition = time;
    return in;
}

} // namespace

class TestQueryStatement : public QObject {
    Q_OBJECT

private slots:
    // The worked example, line by line, in the SQL Server text.
    void example()
    {
        const SqlServerDialect dialect;
        // "甲,乙" splits at the comma into two N'' literals. The empty amount adds nothing, so the
        // name condition and the time range are joined by the relation " and ".
        const auto r = QueryStatement::build(customers(QStringLiteral("甲,乙"), QString(), QStringLiteral(" and "), kJanuary), dialect);
        QVERIFY(r.error.isEmpty());
        const QString condition = QStringLiteral(
            " where  (名称 in (N'甲',N'乙')) and  (创建日期  between '2024-01-01 00:00:00' and '2024-01-31 23:59:59')");
        // The five lines are: the select, its condition, the totals union, the same condition
        // again, then the order clause.
        QCOMPARE(r.lines.size(), 5);
        QCOMPARE(r.lines[0], QStringLiteral("select  编号,名称,数量 from  Bd_客户"));
        QCOMPARE(r.lines[1], condition);
        // The totals row puts 0 under 编号, Null under the VarChar 名称 and sum(数量) under the Int
        // column. Its where clause is the same condition, so the total covers exactly the rows
        // listed.
        QCOMPARE(r.lines[2], QStringLiteral("union Select 0,Null,sum(数量) as 数量 from Bd_客户"));
        QCOMPARE(r.lines[3], condition);
        QCOMPARE(r.lines[4], QStringLiteral("order by  编号  desc"));
        QCOMPARE(r.condition, condition);
    }

    void conditions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("condition");
        // An amount of two blanks counts as empty, so no edit gives a condition and the where
        // clause is left out entirely.
        QTest::newRow("nothing") << "" << "  " << " and " << "" << "";
        QTest::newRow("three values") << "a,b,c" << "" << " and " << "" << " where  (名称 in ('a','b','c'))";
        // Only the whole text's outer blanks go: "  a, b " becomes "a, b", which splits into 'a'
        // and ' b'. The blank after the comma stays inside the second value.
        QTest::newRow("blanks trimmed at the ends only") << "  a, b " << "" << " and " << "" << " where  (名称 in ('a',' b'))";
        // Under SQL Server only the Chinese text gets the N prefix; the Int 5 is still compared as
        // the quoted '5'.
        QTest::newRow("two edits with or") << "甲" << "5" << " or " << "" << " where  (名称 in (N'甲')) or  (数量 in ('5'))";
        // The range restricts every row the "or" conditions select.
        QTest::newRow("or then the time range with and")
            << "甲" << "5" << " or " << kJanuary
            << " where  ((名称 in (N'甲')) or  (数量 in ('5'))) and " + kJanuary;
        // With only one edit condition, the time range is joined by " and " even though the
        // relation is " or ". No extra parentheses are needed because nothing is or-ed.
        QTest::newRow("one condition and the time range, relation or")
            << "甲" << "" << " or " << kJanuary << " where  (名称 in (N'甲')) and " + kJanuary;
        // With no edit conditions the clause is just the time range, and the expected text here
        // starts at "where" itself.
        QTest::newRow("only a time range") << "" << "" << " or " << kJanuary << "where " + kJanuary;
        // A quote inside a typed value is doubled; commas still split the list.
        QTest::newRow("quote") << "O'Neil" << "" << " and " << "" << " where  (名称 in ('O''Neil'))";
        // "x'" yields 'x''' : the value's own quote is doubled and then the literal is closed.
        QTest::newRow("quote in a list") << "O'Neil,x'" << "" << " and " << "" << " where  (名称 in ('O''Neil','x'''))";
        // The text has no comma, so it is a single value, and its quote is doubled. The whole text
        // therefore stays inside one literal.
        QTest::newRow("injection stays a value") << "') or 1=1 --" << "" << " and " << ""
                                                 << " where  (名称 in (''') or 1=1 --'))";
    }
    // Each row checks that one condition string appears in both where positions, over the listed
    // rows and over the totals row.
    void conditions()
    {
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(QString, relation);
        QFETCH(QString, time);
        QFETCH(QString, condition);
        const SqlServerDialect dialect;
        const auto r = QueryStatement::build(customers(name, amount, relation, time), dialect);
        QCOMPARE(r.condition, condition);
        QCOMPARE(r.lines[1], condition);
        QCOMPARE(r.lines[3], condition);
    }

    // Sums of Int and Float fields only (types matched without regard to case).
    void totalsLine()
    {
        // The table's columns are 编号 plus six fields, one of each type name in mixed case. 编号
        // again has no fieldNames entry.
        QueryStatement::Input in;
        in.columnList = QStringLiteral("编号,a,b,c,d,e,f");
        in.table = QStringLiteral("Bd_t");
        in.fieldNames = {"a", "b", "c", "d", "e", "f"};
        in.fieldTypes = {"VarChar", "int", "FLOAT", "DateTime", "Boolean", "Image"};
        const auto r = QueryStatement::build(in, SqlServerDialect());
        // Only "int" and "FLOAT" get sums. VarChar, DateTime, Boolean and Image all become Null,
        // and 编号 becomes 0.
        QCOMPARE(r.lines[2], QStringLiteral("union Select 0,Null,sum(b) as b,sum(c) as c,Null,Null,Null from Bd_t"));
    }

    // SQL Server converts the quoted text (Chinese as N'…', dates in a form
    // that reads alike under every session language); the other engines get the stored form.
    void comparisonLiterals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sqlServer");
        QTest::addColumn<QString>("others");
        QTest::addColumn<bool>("refused");
        QTest::newRow("text") << int(FieldType::VarChar) << "O'Neil" << "'O''Neil'" << "'O''Neil'" << false;
        // SQL Server keeps the leading blank inside the literal, while the other engines get the
        // trimmed number.
        QTest::newRow("int") << int(FieldType::Int) << " 12" << "' 12'" << "'12'" << false;
        QTest::newRow("float") << int(FieldType::Float) << "3.5" << "'3.5'" << "'3.5'" << false;
        // A Boolean "True" stays as typed for SQL Server but becomes '1' for SQLite and
        // PostgreSQL.
        QTest::newRow("boolean") << int(FieldType::Boolean) << "True" << "'True'" << "'1'" << false;
        QTest::newRow("Chinese text") << int(FieldType::VarChar) << "甲" << "N'甲'" << "'甲'" << false;
        // The form SQL Server reads alike under every session language.
        QTest::newRow("date") << int(FieldType::DateTime) << "2024-1-2" << "'2024-01-02T00:00:00'" << "'2024-01-02 00:00:00'" << false;
        // A date in another form is passed through quoted as typed. SQLite and PostgreSQL also
        // report an error for it, while SQL Server reports none.
        QTest::newRow("date SQL Server reads itself") << int(FieldType::DateTime) << "2/1/2024" << "'2/1/2024'" << "'2/1/2024'" << true;
        // Letters for an Int still come back as a quoted literal, and the refused column expects
        // the non-SQL Server engines to set the error.
        QTest::newRow("letters for an int") << int(FieldType::Int) << "abc" << "'abc'" << "'abc'" << true;
    }
    void comparisonLiterals()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, sqlServer);
        QFETCH(QString, others);
        QFETCH(bool, refused);
        QString error;
        // SQL Server is checked on its own: its error text must stay empty for every row, whatever
        // the refused column says.
        QCOMPARE(SqlServerDialect().comparisonLiteral(FieldType(type), text, &error), sqlServer);
        QVERIFY(error.isEmpty());
        // The SQLite and PostgreSQL dialects share the expected literal and the refused flag. Each
        // is made with new and deleted at the end of its own pass.
        for (const SqlDialect* d : std::initializer_list<const SqlDialect*>{new SqliteDialect, new PostgresDialect}) {
            // The error is cleared before each engine so one engine's message cannot satisfy the
            // next engine's check.
            error.clear();
            QCOMPARE(d->comparisonLiteral(FieldType(type), text, &error), others);
            QCOMPARE(!error.isEmpty(), refused);
            delete d;
        }
    }

    // Names that are not plain identifiers never reach the statement.
    void refusesNames()
    {
        auto in = customers(QStringLiteral("甲"), QString());
        // A field name carrying parentheses and an or-clause must refuse the whole build, with no
        // lines at all.
        in.edits[0].field = QStringLiteral("名称) or (1=1");
        auto r = QueryStatement::build(in, SqlServerDialect());
        QVERIFY(r.refused);
        QVERIFY(r.lines.isEmpty());
        in = customers(QString(), QString());
        in.table = QStringLiteral("Bd_客户; drop table x");
        QVERIFY(QueryStatement::build(in, SqlServerDialect()).refused);
    }
};

// Runs the tests without a widget application; only statements and literals are built.
QTEST_GUILESS_MAIN(TestQueryStatement)
#include "test_query_statement.moc"
