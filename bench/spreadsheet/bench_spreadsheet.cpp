// Times each export format over a streamed table and the readers over the results
// (row by row, as the import reads them). Wall time and processor time (cpu_ms).
// Usage: tabulon_bench_spreadsheet [rows]   (default 100000; .xls is capped at 65535)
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

ExportTable table(int rows)
{
    ExportTable t;
    t.columns = {{QStringLiteral("编号"), ColumnKind::Integer},   {QStringLiteral("客户名称"), ColumnKind::Text},
                 {QStringLiteral("数量"), ColumnKind::Float},     {QStringLiteral("创建日期"), ColumnKind::DateTime},
                 {QStringLiteral("有效"), ColumnKind::Boolean},   {QStringLiteral("备注"), ColumnKind::Text}};
    auto next = std::make_shared<int>(0);
    t.rows = [next, rows](QVariantList &row) {
        if (*next >= rows)
            return false;
        const int i = (*next)++;
        row = {i, QStringLiteral("客户%1").arg(i % 5000), i * 1.25,
               QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i * 37), i % 3 == 0,
               QStringLiteral("第%1条记录, \"备注\"").arg(i)};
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
    const QList<ExportFormat> formats{ExportFormat::Csv, ExportFormat::Txt, ExportFormat::Htm,
                                      ExportFormat::Rtf, ExportFormat::Xlsx, ExportFormat::Xls};
    out << "write  format  rows     ms       cpu_ms   size_kb  peak_rss_kb\n";
    for (ExportFormat f : formats) {
        const int n = f == ExportFormat::Xls ? std::min(rows, 65535) : rows;
        const QString path = dir.filePath(QStringLiteral("bench.") + formatExtension(f));
        QElapsedTimer t;
        t.start();
        const double cpu = processCpuMs();
        const SheetError e = exportTable(table(n), path, f);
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
    out << "read   format  rows     ms       cpu_ms   peak_rss_kb\n";
    for (ExportFormat f : {ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Xls}) {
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
