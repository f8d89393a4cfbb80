// Times each export format over a table held in memory and the readers over the results
// (row by row, as the import reads them). Wall time and processor time (cpu_ms).
// Usage: tabulon_bench_spreadsheet [rows]   (default 100000; .xls is capped at 65535)
// TABULON_BENCH_EXPORTS=csv,xlsx limits the formats; TABULON_BENCH_NO_READ=1 leaves out the reads.
#include "platform/spreadsheet/ExportWriters.h"
#include "platform/spreadsheet/SheetStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>
#include "bench/PeakMemory.h"
#include "bench/spreadsheet/CpuTimer.h"

using namespace tabulon::spreadsheet;

namespace {

// The rows of the export benchmark as the engine hands them over (texts, integers,
// doubles, dates as canonical text), built before the timing so that only the writer
// is timed.
QList<QVariantList> salesRows(int n)
{
    QList<QVariantList> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append({QStringLiteral("客户%1").arg(i % 5000), QStringLiteral("品名%1").arg(i % 7), i % 1000,
                     7.5 + (i % 300) / 100.0, QStringLiteral("2024-03-05 14:30:00"), i % 2,
                     QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))});
    return rows;
}

ExportTable table(const QList<QVariantList> &data, int rows)
{
    ExportTable t;
    t.columns = {{QStringLiteral("客户"), ColumnKind::Text},    {QStringLiteral("品名"), ColumnKind::Text},
                 {QStringLiteral("数量"), ColumnKind::Integer}, {QStringLiteral("单价"), ColumnKind::Float},
                 {QStringLiteral("日期"), ColumnKind::DateTime}, {QStringLiteral("已结算"), ColumnKind::Boolean},
                 {QStringLiteral("备注"), ColumnKind::Text}};
    auto next = std::make_shared<int>(0);
    t.rows = [next, rows, &data](QVariantList &row) {
        if (*next >= rows)
            return false;
        row = data.at((*next)++);
        return true;
    };
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    QTextStream out(stdout);
    // All writes first, so that the peak memory after them shows what streaming keeps.
    const QList<QVariantList> data = salesRows(rows);
    const QStringList only = qEnvironmentVariable("TABULON_BENCH_EXPORTS").split(',', Qt::SkipEmptyParts);
    const QList<ExportFormat> formats{ExportFormat::Csv, ExportFormat::Txt, ExportFormat::Htm,
                                      ExportFormat::Rtf, ExportFormat::Xlsx, ExportFormat::Xls};
    out << "write  format  rows     ms       cpu_ms   size_kb  peak_rss_kb\n";
    for (ExportFormat f : formats) {
        if (!only.isEmpty() && !only.contains(formatExtension(f)))
            continue;
        const int n = f == ExportFormat::Xls ? std::min(rows, 65535) : rows;
        const QString path = dir.filePath(QStringLiteral("bench.") + formatExtension(f));
        QElapsedTimer t;
        t.start();
        const double cpu = processCpuMs();
        const SheetError e = exportTable(table(data, n), path, f);
        const double cpuMs = processCpuMs() - cpu;
        const qint64 ms = t.elapsed();
        if (e) {
            out << formatExtension(f) << ": " << e.message << "\n";
            return 1;
        }
        out << "       " << qSetFieldWidth(8) << Qt::left << formatExtension(f) << qSetFieldWidth(9) << n << ms
            << qint64(cpuMs) << QFileInfo(path).size() / 1024 << qSetFieldWidth(0) << peakRssKb() << "\n";
        out.flush();
    }
    if (qEnvironmentVariableIntValue("TABULON_BENCH_NO_READ"))
        return 0;
    out << "read   format  rows     ms       cpu_ms   peak_rss_kb\n";
    for (ExportFormat f : {ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Xls}) {
        if (!only.isEmpty() && !only.contains(formatExtension(f)))
            continue;
        const int n = f == ExportFormat::Xls ? std::min(rows, 65535) : rows;
        const QString path = dir.filePath(QStringLiteral("bench.") + formatExtension(f));
        QElapsedTimer t;
        t.start();
        const double cpu = processCpuMs();
        SheetError r;
        int count = 0;
        if (auto s = openSheetStream(path, r)) {
            SheetRow row;
            while (s->next(row))
                ++count;
            r = s->error();
        }
        const double cpuMs = processCpuMs() - cpu;
        const qint64 ms = t.elapsed();
        if (r || count != n + 1) {
            out << formatExtension(f) << ": read back " << count << " rows " << r.message << "\n";
            return 1;
        }
        out << "       " << qSetFieldWidth(8) << Qt::left << formatExtension(f) << qSetFieldWidth(9) << n << ms
            << qint64(cpuMs) << qSetFieldWidth(0) << peakRssKb() << "\n";
        out.flush();
    }
    return 0;
}
