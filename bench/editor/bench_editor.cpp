// Times the record editor over a table of a million rows on SQLite against the
// same statements run directly on the engine: opening the editor (the newest
// 300 rows), a "约等于" keystroke in the filter bar, and going to the last row
// of a filter result that holds every row. Prints our time / engine time and
// the peak memory.
// Usage: tabulon_bench_editor [rows]   (default 1000000)
#include "app/TDM.h"
#include "db/Query.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "tabledesign/DeliveredDatabase.h"
#include "tabledesign/SchemaOperations.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include "bench/PeakMemory.h"

namespace {

const QString kTable = QStringLiteral("付油");


FieldDef def(const QString& name, const QString& type, const QString& width = QStringLiteral("50"))
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = width;
    d.decimals = type == QStringLiteral("Float") ? QStringLiteral("53") : QStringLiteral("0");
    return d;
}

void fill(const QString& connection, int rows)
{
    // Generated inside the engine: ten customers (each in 97 variants), three products, one row a minute.
    QSqlQuery q(QSqlDatabase::database(connection));
    const QStringList steps{
        QStringLiteral("create temp table 客户表 (id integer primary key, 名称 text)"),
        QStringLiteral("insert into 客户表 values (0,'北京燃气公司'),(1,'保定运输公司'),(2,'上海化工厂'),(3,'东方物流'),"
                       "(4,'西山建材'),(5,'南方电力'),(6,'天津港务'),(7,'河北钢铁'),(8,'山东能源'),(9,'广州石化')"),
        QStringLiteral("create temp table 品名表 (id integer primary key, 名称 text)"),
        QStringLiteral("insert into 品名表 values (0,'0号柴油'),(1,'92号汽油'),(2,'95号汽油')"),
        QStringLiteral("insert into Bd_付油 (客户名称, 品名, 数量, 单价, 时间, 备注, 创建日期) "
                       "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < %1) "
                       "select (select 名称 from 客户表 where id = i % 10) || (i % 97), (select 名称 from 品名表 where id = i % 3), "
                       "i % 500, 7.5 + (i % 300) / 100.0, datetime('2020-01-01', '+' || i || ' minutes'), "
                       "'第' || i || '条', datetime('2020-01-01', '+' || i || ' minutes') from n")
            .arg(rows),
    };
    for (const QString& step : steps)
        if (!q.exec(step)) {
            QTextStream(stderr) << "fill failed: " << step << "\n";
            std::exit(1);
        }
}

// Milliseconds of one run of f.
double timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// The engine alone: run the statement and read `rows` rows (all when < 0), every column.
int engineRead(const QString& connection, const QString& statement, int rows)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    q.setForwardOnly(true);
    q.exec(statement);
    const int columns = q.record().count();
    int n = 0;
    while ((rows < 0 || n < rows) && q.next()) {
        for (int c = 0; c < columns; ++c)
            (void)q.value(c);
        ++n;
    }
    return n;
}

int engineCount(const SqlDialect& dialect, const QString& connection, const QString& statement)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    q.exec(dialect.countOf(statement));
    return q.next() ? q.value(0).toInt() : -1;
}

// Lets the main window lay out and paint what changed.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

void report(QTextStream& out, const QString& what, double ours, double engine, const QString& note)
{
    out << qSetFieldWidth(34) << Qt::left << what << qSetFieldWidth(10) << Qt::right << QString::number(ours, 'f', 1)
        << QString::number(engine, 'f', 1) << QString::number(engine > 0 ? ours / engine : 0.0, 'f', 2)
        << qSetFieldWidth(12) << peakRssKb()
        << qSetFieldWidth(0) << "  " << note << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && type != QtInfoMsg && !msg.contains(QLatin1String("propagateSizeHints")))
            QTextStream(stderr) << msg << "\n";
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    QTextStream out(stdout);
    QTemporaryDir dir;
    ScriptedUiServices quiet;   // no message box may stop the run

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DE_Voz"));
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        db.open();
    }
    TDM dm(dir.path());
    dm.useBackend(Backend::Sqlite);
    const QString c = dm.connectionName();
    DeliveredDatabase::create(c, dm.dialect());
    const QList<FieldDef> defs{def(QStringLiteral("客户名称"), QStringLiteral("VarChar")),
                               def(QStringLiteral("品名"), QStringLiteral("VarChar")),
                               def(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4")),
                               def(QStringLiteral("单价"), QStringLiteral("Float"), QStringLiteral("8")),
                               def(QStringLiteral("时间"), QStringLiteral("DateTime"), QStringLiteral("8")),
                               def(QStringLiteral("备注"), QStringLiteral("VarChar"))};
    SchemaOperations::createDefinitionTable(c, dm.dialect(), kTable);
    SchemaOperations::writeDefinitions(c, kTable, defs);
    SchemaOperations::rebuildDataTable(c, dm.dialect(), kTable, defs);
    out << "filling Bd_付油 with " << rows << " rows: ";
    out.flush();
    out << timed([&] { fill(c, rows); }) << " ms, peak " << peakRssKb() << " kB\n\n";

    TMainForm form(dm);
    form.setOperator(QStringLiteral("admin"));
    form.resize(1280, 900);
    form.show();
    settle();
    form.session().CurrentTable = QStringLiteral("Bd_") + kTable;
    form.session().CurrentDefTable = QStringLiteral("Bsys_") + kTable;

    out << qSetFieldWidth(34) << Qt::left << "action" << qSetFieldWidth(10) << Qt::right << "ours_ms" << "engine_ms"
        << "ratio" << qSetFieldWidth(12) << "peak_rss_kb" << qSetFieldWidth(0) << "\n";

    // 1. Opening the editor: definitions, the newest 300 rows, edit boxes, layout, first paint.
    const QString defsStatement = QStringLiteral("Select  *  from  Bsys_付油 Where  是否可见=1  order  by  编号");
    const QString columns = QStringLiteral("编号,客户名称,品名,数量,单价,时间,备注");
    const QString topStatement = dm.dialect().selectTop(QStringLiteral("SELECT  top 300 ") + columns
                                                        + QStringLiteral(" FROM Bd_付油 ORDER  BY 创建日期 DESC"));
    QList<double> ours, engine, build;
    TTabulonFrm* editor = nullptr;
    for (int run = 0; run < 5; ++run) {
        form.mdiArea()->closeAllSubWindows();
        settle();
        ours << timed([&] {
            editor = TTabulonFrm::openIn(form, kTable);
            build << timed([&] { editor->buildNow(); });
            settle();
        });
        engine << timed([&] {
            engineRead(c, defsStatement, -1);
            engineRead(c, topStatement, -1);
        });
    }
    report(out, "open editor (newest 300)", median(ours), median(engine),
           QStringLiteral("rows %1; of it the build (statements, edit boxes) %2 ms, the rest window and first paint")
               .arg(editor->ADOQuery1->recordCount())
               .arg(median(build), 0, 'f', 1));

    // 2. A keystroke in the value box with 客户名称 约等于: from the key to the grid and the count shown
    //    (the pause the bar waits for while typing is not counted).
    editor->RzComboBox1->setCurrentIndex(editor->RzComboBox1->findText(QStringLiteral("客户名称")));
    editor->RzComboBox2->setCurrentIndex(editor->RzComboBox2->findText(QStringLiteral("约等于")));
    settle();
    ours.clear();
    engine.clear();
    QString filterNote;
    const QStringList keys{QStringLiteral("东"), QStringLiteral("山"), QStringLiteral("5")};
    for (const QString& key : keys) {
        editor->Edit1->clear();
        settle();
        editor->Edit1->setFocus();
        ours << timed([&] {
            // A typed character, as an input method delivers it.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QApplication::sendEvent(editor->Edit1, &press);
            editor->flushFilter();
            settle();
        });
        const QString statement = editor->ADOQuery1->statement();
        engine << timed([&] {
            engineRead(c, statement, 256);
            engineCount(dm.dialect(), c, statement);
        });
        filterNote += QStringLiteral("%1: %2 rows  ").arg(key).arg(editor->ADOQuery1->recordCount());
    }
    report(out, "filter keystroke (约等于)", median(ours), median(engine), filterNote.trimmed());

    // 3. The last row of a filter result holding every row (品名 约等于 油).
    editor->RzComboBox1->setCurrentIndex(editor->RzComboBox1->findText(QStringLiteral("品名")));
    editor->Edit1->setText(QStringLiteral("油"));
    settle();
    const QString allRows = editor->ADOQuery1->statement();
    const int resultRows = editor->ADOQuery1->recordCount();
    const double oursLast = timed([&] {
        form.LastRecordBtn1Click();
        settle();
    });
    const QString lastRemark = editor->FieldEdits.value(5) ? editor->FieldEdits.at(5)->text() : QString();
    const double engineLast = timed([&] { engineRead(c, allRows, -1); });
    report(out, "to the last row of the result", oursLast, engineLast,
           QStringLiteral("rows %1, last row 备注=%2").arg(resultRows).arg(lastRemark));

    out << "\nengine: the same statements on a bare QSqlQuery (open: definitions + newest 300; keystroke: first "
           "page of 256 rows + count; last row: every row read)\n";
    form.closeWithoutQuestion();
    return 0;
}
