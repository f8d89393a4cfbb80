#pragma once
// A report laid out into pages. It keeps band positions and totals only; cell texts are read
// from the data model when a page is painted, so a large model is never copied.

#include "platform/report/ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>

class QAbstractItemModel;

namespace tabulon::report {

// Sums and counts over one stretch of rows: the whole report, one page or one group.
struct Totals {
    int rows = 0;
    QHash<int, double> sums;        // by model column
    QHash<int, int> filled;         // by model column: rows whose value is not empty
};

struct BandInstance {
    int bandIndex = 0;     // into report().bands
    double y = 0;          // mm from the top of the page's printable area
    int row = -1;          // data row whose values the band shows, -1 when none
    int totalsIndex = 0;   // which Totals its sums and counts read
};

struct PreparedPage {
    QList<BandInstance> bands;
};

class PreparedReport {
public:
    PreparedReport() = default;

    const ReportTemplate &report() const { return m_report; }
    const PageSettings &page() const { return m_report.page; }
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    const PreparedPage &page(int index) const { return m_pages.at(index); }
    const ReportBand &band(const BandInstance &instance) const
    {
        return m_report.bands.at(instance.bandIndex);
    }
    const QAbstractItemModel *model() const { return m_model; }

    // The text a textual item prints in a band on a page (0-based page index).
    QString itemText(const ReportItem &item, const BandInstance &instance, int pageIndex) const;
    // The decoded picture of an image item (null when it holds none).
    QImage itemImage(const ReportItem &item) const;
    // The value a field name addresses in a row, as the model displays it.
    QVariant fieldValue(const QString &field, int row) const;

private:
    friend class ReportEngine;

    QString substitute(const QString &text, const ReportItem &item, const BandInstance &instance,
                       int pageIndex) const;
    double sumOf(const QString &field, int totalsIndex) const;
    int countOf(const QString &field, int totalsIndex) const;

    ReportTemplate m_report;
    const QAbstractItemModel *m_model = nullptr;
    QHash<QString, int> m_columns;          // field name -> model column
    QList<PreparedPage> m_pages;
    QList<Totals> m_totals;                 // [0] is the whole report
    QHash<const void *, QImage> m_images;   // by image data, decoded once
    QDateTime m_preparedAt;
};

} // namespace tabulon::report
