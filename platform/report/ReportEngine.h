#pragma once
// Lays a report template out over the rows of a data model.

#include "platform/report/PreparedReport.h"

#include <functional>

class QAbstractItemModel;

namespace tabulon::report {

// One output of the engine: a band instance, or one item on it. Items of a band are reported
// first, then the band itself.
struct ReportOutputEvent {
    enum Kind { Band, Item };
    Kind kind = Band;
    const ReportBand *band = nullptr;
    const ReportItem *item = nullptr;   // Item only
    int page = 0;                       // 0-based
    int row = -1;                       // data row the band shows, -1 when none
};

// Called once for each band instance output and once for each item on it. The pointers in
// the event are valid during the call only.
using AfterPrintCallback = std::function<void(const ReportOutputEvent &)>;

// Progress of a long preparation: rows done so far and the number of rows (0 while that is not
// known yet). Returning false stops the work.
using ProgressCallback = std::function<bool(int done, int total)>;

// Makes a model that fetches its rows in chunks load the rest, so that a report prints every
// row of the data set and not only those fetched so far. False when the progress stopped it.
bool fetchAllRows(QAbstractItemModel *model, const ProgressCallback &progress = {});

class ReportEngine {
public:
    // Lays out every page. The model (columns titled with field names, one row per record,
    // read with Qt::DisplayRole in row order) must outlive the prepared report.
    // A progress that returns false stops the layout: the pages laid out so far are returned
    // and *stopped (when given) is set.
    static PreparedReport prepare(const ReportTemplate &report, const QAbstractItemModel *model,
                                  const AfterPrintCallback &afterPrint = {},
                                  const ProgressCallback &progress = {}, bool *stopped = nullptr);
};

} // namespace tabulon::report
