// Times the record editor in the main window over a table of a million rows
// (or as many as asked) on SQLite or PostgreSQL, against the best statement
// the engine offers for the same answer, run on a bare QSqlQuery:
//  - opening the editor: the definitions and the newest 300 rows;
//  - a filter step (a character typed, the value cleared): the count without
//    ORDER BY and the first page of rows, newest first; keys include a value
//    that matches nothing; a row is written before each step so that the grid
//    counts anew (on SQLite it remembers counts while nothing was committed),
//    and clearing the value is also timed without that write;
//  - choosing a filter field or operator while the value is empty: no work;
//  - Ctrl+End, the scrollbar to the middle, Page Up and Page Down there: the
//    rows at that position asked for directly (the last rows shown in reverse
//    order, a page at its offset);
// and prints our time to the grid painted and, apart, until the rows were in
// the grid's model, against the engine's time, and the peak memory of the process.
// The filter bar waits 200 ms after the last keystroke; that pause is left out.
//
// Usage: tabulon_bench_editor [rows] [sqlite|postgresql]   (default 1000000 sqlite)
// PostgreSQL: the server named by TABULON_TEST_PG_HOST, _PORT, _USER, _PASSWORD, _DB
// (scripts/pg-test-server.sh start DIR prints them).
#include "app/TDM.h"
#include "db/DataSetModel.h"
#include "db/Query.h"
#include "editor/EditorDataSet.h"
#include "editor/FilterStatement.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "tabledesign/DeliveredDatabase.h"
#include "tabledesign/SchemaOperations.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <tuple>
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/PeakMemory.h"

namespace {

const QString kTable = QStringLiteral("付油");
const QString kColumns = QStringLiteral("编号,客户名称,品名,数量,单价,时间,备注");
QTextStream out(stdout);

using BenchSupport::exec;
using BenchSupport::fail;
using BenchSupport::median;
using BenchSupport::timed;

FieldDef def(const QString& name, const QString& type, const QString& width = QStringLiteral("50"))
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = width;
    d.decimals = type == QStringLiteral("Float") ? QStringLiteral("53") : QStringLiteral("0");
    return d;
}

// Generated inside the engine: ten customers (each in 97 variants), three
// products, one row a minute, newest last.
void fill(const QString& connection, Backend backend, int rows)
{
    const QString customers = QStringLiteral("'北京燃气公司','保定运输公司','上海化工厂','东方物流','西山建材','南方电力',"
                                             "'天津港务','河北钢铁','山东能源','广州石化'");
    if (backend == Backend::Sqlite) {
        exec(connection, QStringLiteral("create temp table 客户表 (id integer primary key, 名称 text)"));
        QStringList names = customers.split(',');
        for (int i = 0; i < names.size(); ++i)
            exec(connection, QStringLiteral("insert into 客户表 values (%1, %2)").arg(i).arg(names[i]));
        exec(connection, QStringLiteral("insert into Bd_付油 (客户名称, 品名, 数量, 单价, 时间, 备注, 创建日期) "
                                        "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < %1) "
                                        "select (select 名称 from 客户表 where id = i % 10) || (i % 97), "
                                        "case i % 3 when 0 then '0号柴油' when 1 then '92号汽油' else '95号汽油' end, "
                                        "i % 500, 7.5 + (i % 300) / 100.0, datetime('2020-01-01', '+' || i || ' minutes'), "
                                        "'第' || i || '条', datetime('2020-01-01', '+' || i || ' minutes') from n")
                             .arg(rows));
        exec(connection, QStringLiteral("analyze"));
    } else {
        exec(connection, QStringLiteral("insert into Bd_付油 (客户名称, 品名, 数量, 单价, 时间, 备注, 创建日期) "
                                        "select (array[%2])[i % 10 + 1] || (i % 97), "
                                        "(array['0号柴油','92号汽油','95号汽油'])[i % 3 + 1], i % 500, 7.5 + (i % 300) / 100.0, "
                                        "timestamp '2020-01-01' + i * interval '1 minute', '第' || i || '条', "
                                        "timestamp '2020-01-01' + i * interval '1 minute' from generate_series(0, %1 - 1) i")
                             .arg(rows)
                             .arg(customers));
        exec(connection, QStringLiteral("vacuum analyze Bd_付油"));
    }
}



// The engine alone: run the statement and read every value of every row.
int engineRead(const QString& connection, const QString& statement)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    q.setForwardOnly(true);
    if (!q.exec(statement))
        fail(q.lastError().text() + QStringLiteral("\n") + statement);
    const int columns = q.record().count();
    int n = 0;
    QVariant sink;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            sink = q.value(c);
        ++n;
    }
    return n;
}

// Lets the main window lay out and paint what changed.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Runs the event loop until the condition holds (the count arriving from the background).
void settleUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;   // wakes the wait now and then; the answer itself comes as an event
    tick.start(50);
    while (!done()) {
        if (t.elapsed() > 600000)
            fail(QStringLiteral("timed out"));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    settle();
}

void header()
{
    out << qSetFieldWidth(40) << Qt::left << "action" << qSetFieldWidth(11) << Qt::right << "ours_ms" << "engine_ms"
        << qSetFieldWidth(7) << "ratio" << qSetFieldWidth(13) << "in_model_ms" << qSetFieldWidth(7) << "ratio"
        << qSetFieldWidth(11) << "our_sql_ms" << qSetFieldWidth(7) << "ratio" << qSetFieldWidth(12) << "peak_rss_kb"
        << qSetFieldWidth(0) << "  note\n";
}

QString number(double v, int decimals = 1)
{
    return v >= 0 ? QString::number(v, 'f', decimals) : QStringLiteral("-");
}

// ours: from the action to the grid painted; inModel: from the action until the
// grid's model had the rows of its last statement (before the paint); sql: of
// ours, the time in the grid's own statements (the count on its own thread not included).
void report(const QString& what, double ours, double engine, double inModel, double sql, const QString& note)
{
    auto ratio = [&](double v) { return engine > 0 && v >= 0 ? number(v / engine, 2) : QStringLiteral("-"); };
    out << qSetFieldWidth(40) << Qt::left << what << qSetFieldWidth(11) << Qt::right << number(ours)
        << (engine > 0 ? number(engine) : QStringLiteral("-")) << qSetFieldWidth(7) << ratio(ours) << qSetFieldWidth(13)
        << number(inModel) << qSetFieldWidth(7) << ratio(inModel) << qSetFieldWidth(11) << number(sql)
        << qSetFieldWidth(7) << ratio(sql) << qSetFieldWidth(12) << peakRssKb() << qSetFieldWidth(0) << "  " << note
        << "\n";
    out.flush();
}

void key(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(target, &release);
}

struct Bench {
    Backend backend;
    QString c;   // connection
    const SqlDialect* dialect;
    TMainForm* form;
    TTabulonFrm* editor = nullptr;

    QString window(int rows, int offset) const { return dialect->windowClause(rows, offset); }
    QString count(const QString& where) const
    {
        return QStringLiteral("select count(*) from Bd_付油") + (where.isEmpty() ? QString() : QStringLiteral(" Where ") + where);
    }
    QString page(const QString& where, bool newestFirst, int offset, int rows = DataSetModel::PageSize) const
    {
        return QStringLiteral("select ") + kColumns + QStringLiteral(" from Bd_付油")
               + (where.isEmpty() ? QString() : QStringLiteral(" Where ") + where)
               + (newestFirst ? QStringLiteral(" order by 创建日期 desc") : QStringLiteral(" order by 创建日期"))
               + window(rows, offset);
    }
    // A change committed on the bench's connection (the first row's 数量 from 0 to 499
    // and back on the next call; no filter looks at it), so that the grid's next count
    // is counted anew, not answered from the counts it remembers.
    void touch() const
    {
        QSqlQuery q(QSqlDatabase::database(c));
        if (!q.exec(QStringLiteral("update Bd_付油 set 数量 = 499 - 数量 where 编号 = (select min(编号) from Bd_付油)")))
            fail(q.lastError().text());
    }
    double sqlMs() const { return editor->ADOQuery1->model()->statementMs(); }
    bool countShown() const { return editor->ADOQuery1->isCountKnown() && editor->Edit2->text().startsWith(QStringLiteral("有")); }
    int rows() const { return editor->DBGrid1->model()->rowCount(); }
    // A new statement of every row (the cache starts empty), its count arrived.
    void allRowsAnew()
    {
        editor->ADOQuery1->reopen();
        settleUntil([&] { return editor->ADOQuery1->isCountKnown(); });
    }
};

// Times f, the time until the grid's model had the rows of its last statement
// (-1 when f ran none), and the time of the grid's own statements meanwhile.
struct Step {
    QList<double> ours, inModel, sql;
    void operator()(const Bench& b, const std::function<void()>& f)
    {
        const double before = b.editor ? b.sqlMs() : 0;
        const qint64 start =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        ours << timed(f);
        const qint64 read = b.editor->ADOQuery1->model()->lastReadAtNs();
        inModel << (read > start ? (read - start) / 1e6 : -1.0);
        sql << b.sqlMs() - before;
    }
};

void run(Bench& b)
{
    QTableView* grid = nullptr;
    // 1. Opening the editor: definitions, the newest 300 rows, edit boxes, layout, first paint.
    {
        const QString defs = QStringLiteral("Select  *  from  Bsys_付油 Where  是否可见=1  order  by  编号");
        const QString top = b.page({}, true, 0, 300);
        Step step;
        QList<double> engine;
        for (int i = 0; i < 5; ++i) {
            b.form->mdiArea()->closeAllSubWindows();
            settle();
            b.editor = nullptr;
            step(b, [&] {
                b.editor = TTabulonFrm::openIn(*b.form, kTable);
                b.editor->buildNow();
                settle();
            });
            engine << timed([&] {
                engineRead(b.c, defs);
                engineRead(b.c, top);
            });
        }
        report(QStringLiteral("open editor (newest 300)"), median(step.ours), median(engine), median(step.inModel), -1,
               QStringLiteral("%1 rows shown; window, edit boxes and first paint included").arg(b.editor->ADOQuery1->recordCount()));
        grid = b.editor->DBGrid1;
        grid->setFocus();
    }

    // 2. Filter steps that cannot change the result: a field, then an operator, value empty.
    {
        Step step;
        b.editor->RzComboBox1->setCurrentIndex(b.editor->RzComboBox1->findText(QStringLiteral("品名")));
        settleUntil([&] { return b.countShown(); });   // the first choice gives every row
        for (const QString& op : {QStringLiteral("约等于"), QStringLiteral("="), QStringLiteral(">=")})
            step(b, [&] {
                b.editor->RzComboBox2->setCurrentIndex(b.editor->RzComboBox2->findText(op));
                settle();
            });
        step(b, [&] {
            b.editor->RzComboBox1->setCurrentIndex(b.editor->RzComboBox1->findText(QStringLiteral("客户名称")));
            settle();
        });
        report(QStringLiteral("choose field/operator, value empty"), median(step.ours), 0, median(step.inModel), median(step.sql),
               QStringLiteral("no statement: the grid keeps its %1 rows").arg(b.rows()));
    }

    // 3. A filter step: a typed value (约等于) to the grid's first rows and the count shown.
    b.editor->RzComboBox2->setCurrentIndex(b.editor->RzComboBox2->findText(QStringLiteral("约等于")));
    settle();
    const QStringList keys{QStringLiteral("东"), QStringLiteral("山"), QStringLiteral("5"), QStringLiteral("无此客户")};
    for (const QString& value : keys) {
        Step step;
        QList<double> firstRows, engine;
        int found = 0;
        for (int i = 0; i < 3; ++i) {
            b.editor->Edit1->clear();
            settleUntil([&] { return b.countShown(); });
            b.editor->Edit1->setFocus();
            b.touch();
            step(b, [&] {
                QElapsedTimer t;
                t.start();
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, value);   // as an input method delivers it
                QApplication::sendEvent(b.editor->Edit1, &press);
                b.editor->flushFilter();   // the typing pause is not counted
                settle();
                firstRows << t.nsecsElapsed() / 1e6;
                settleUntil([&] { return b.countShown(); });
            });
            found = b.editor->ADOQuery1->recordCount();
            const QString where = QStringLiteral("%1 %2 '%%3%'")
                                      .arg(b.dialect->likeColumn(QStringLiteral("客户名称")),
                                           b.dialect->likeKeyword(QStringLiteral("Like")), value);
            engine << timed([&] {
                engineRead(b.c, b.count(where));
                engineRead(b.c, b.page(where, true, 0));
            });
        }
        report(QStringLiteral("filter step 客户名称 约等于 ") + value, median(step.ours), median(engine), median(step.inModel), median(step.sql),
               QStringLiteral("%1 rows; first rows shown after %2 ms").arg(found).arg(median(firstRows), 0, 'f', 1));
    }

    // 4. Clearing the value: every row again; counted anew after a change, and with
    //    nothing committed since the last count of every row (SQLite answers it from there).
    for (const bool changed : {true, false}) {
        Step step;
        QList<double> engine;
        for (int i = 0; i < 3; ++i) {
            b.editor->Edit1->setText(QStringLiteral("东方"));
            settleUntil([&] { return b.countShown(); });
            if (changed)
                b.touch();
            step(b, [&] {
                b.editor->Edit1->clear();
                settleUntil([&] { return b.countShown(); });
            });
            engine << timed([&] {
                engineRead(b.c, b.count({}));
                engineRead(b.c, b.page({}, true, 0));
            });
        }
        report(changed ? QStringLiteral("clear the filter value") : QStringLiteral("clear it again, nothing changed"),
               median(step.ours), median(engine), median(step.inModel), median(step.sql),
               QStringLiteral("%1 rows%2").arg(b.rows()).arg(changed ? QStringLiteral("; a row was written before, so the count runs")
                                                                     : QStringLiteral("; no change since the last count of every row")));
    }

    // 5. Ctrl+End: the last row, on a statement just run.
    {
        Step step;
        QList<double> engine;
        QString last;
        int shown = 0;
        for (int i = 0; i < 3; ++i) {
            b.allRowsAnew();
            key(grid, Qt::Key_Home, Qt::ControlModifier);
            settle();
            step(b, [&] {
                key(grid, Qt::Key_End, Qt::ControlModifier);
                settle();
            });
            last = grid->model()->index(b.rows() - 1, 6).data().toString();
            shown = grid->rowAt(grid->viewport()->height() - 1) - grid->rowAt(0) + 1;
            engine << timed([&] { engineRead(b.c, b.page({}, false, 0, shown)); });
        }
        report(QStringLiteral("Ctrl+End (last row)"), median(step.ours), median(engine), median(step.inModel), median(step.sql),
               QStringLiteral("row %1 of %2, 备注=%3; engine: the %4 rows shown, asked for in reverse order")
                   .arg(grid->currentIndex().row() + 1)
                   .arg(b.rows())
                   .arg(last)
                   .arg(shown));
        // The same key with the rows already in the model: what the view itself costs.
        Step again;
        for (int i = 0; i < 5; ++i) {
            key(grid, Qt::Key_Home, Qt::ControlModifier);
            settle();
            again(b, [&] {
                key(grid, Qt::Key_End, Qt::ControlModifier);
                settle();
            });
        }
        report(QStringLiteral("Ctrl+End, rows already read"), median(again.ours), median(engine), median(again.inModel),
               median(again.sql), QStringLiteral("no statement: moving, scrolling and painting the grid"));
    }

    // 6. The scrollbar to the middle, then Page Up and Page Down from there.
    {
        Step step;
        QList<double> engine;
        int middle = 0;
        for (int i = 0; i < 3; ++i) {
            b.allRowsAnew();
            middle = grid->verticalScrollBar()->maximum() / 2;
            step(b, [&] {
                grid->verticalScrollBar()->setValue(middle);
                settle();
            });
            engine << timed([&] { engineRead(b.c, b.page({}, true, middle)); });
        }
        report(QStringLiteral("scrollbar to the middle"), median(step.ours), median(engine), median(step.inModel), median(step.sql),
               QStringLiteral("row %1 at the top; engine: that page at its offset").arg(middle + 1));
        grid->setCurrentIndex(grid->indexAt(QPoint(5, 5)));
        for (const auto& [name, k, times] : {std::tuple{QStringLiteral("Page Up from the middle"), int(Qt::Key_PageUp), 20},
                                             std::tuple{QStringLiteral("Page Down from there"), int(Qt::Key_PageDown), 40}}) {
            Step paging;
            QList<double> pageEngine;
            for (int i = 0; i < times; ++i) {
                paging(b, [&] {
                    key(grid, k);
                    settle();
                });
                const int top = grid->rowAt(0);
                pageEngine << timed([&] { engineRead(b.c, b.page({}, true, top)); });
            }
            report(QStringLiteral("%1 (median of %2)").arg(name).arg(times), median(paging.ours), median(pageEngine),
                   median(paging.inModel), median(paging.sql),
                   QStringLiteral("slowest %1 ms, its statements %2 ms; engine: the page shown at its offset")
                       .arg(*std::max_element(paging.ours.cbegin(), paging.ours.cend()), 0, 'f', 1)
                       .arg(*std::max_element(paging.sql.cbegin(), paging.sql.cend()), 0, 'f', 1));
        }
    }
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
    const Backend backend =
        argc > 2 && QString::fromLocal8Bit(argv[2]).startsWith(QLatin1String("p")) ? Backend::Postgres : Backend::Sqlite;
    QTemporaryDir dir;
    ScriptedUiServices quiet;   // no message box may stop the run

    const BenchSupport::BenchDatabase database(backend, dir.path());

    {
        TDM dm(dir.path());
        dm.useBackend(backend);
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
        out << BackendName::of(backend) << ": filling Bd_付油 with " << rows << " rows: ";
        out.flush();
        out << timed([&] { fill(c, backend, rows); }) << " ms, peak " << peakRssKb() << " kB\n\n";

        TMainForm form(dm);
        form.setOperator(QStringLiteral("admin"));
        form.resize(1280, 900);
        form.show();
        settle();
        form.session().CurrentTable = QStringLiteral("Bd_") + kTable;
        form.session().CurrentDefTable = QStringLiteral("Bsys_") + kTable;

        Bench b{backend, c, &dm.dialect(), &form};
        header();
        run(b);
        out << "\nours: from the action to the grid painted and, for filter steps, the count in the status line;\n"
               "in_model: from the action until the grid's model had the rows of its last statement, before the paint\n"
               "(- where the action ran no statement);\n"
               "our_sql: of ours, the time in the grid's own statements (the count on its own thread not included).\n"
               "engine: the same answer from a bare QSqlQuery, every value read. The filter bar waits "
            << TTabulonFrm::FilterDelayMs << " ms after the last keystroke before it runs; that pause is not counted.\n";
        form.mdiArea()->closeAllSubWindows();
        form.closeWithoutQuestion();
    }
    return 0;
}
