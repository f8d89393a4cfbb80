/*
 * Prepares a report in one pass over the model's rows. prepare maps column titles to field names,
 * decodes image items once, and hands the pages and totals lists to Layout, which fills them in
 * place. Layout moves a vertical cursor down each page, breaks pages before the page footer area,
 * and opens and closes group bands as the group keys change between consecutive rows. Each row is
 * added to the Totals of the whole report, the current page and every open group, and each band
 * instance records which Totals entry it reads.
 */
#include "platform/report/ReportEngine.h"

#include "platform/report/ReportValueFormat.h"

#include <QAbstractItemModel>
#include <QRegularExpression>
#include <QSet>

namespace tabulon::report {

namespace {

// Tolerance in millimetres for cursor comparisons, so rounding in summed band heights does not
// force a needless page break.
constexpr double kEpsilon = 1e-6;

// Columns whose sums or filled counts some item reads.
QSet<int> totalledColumns(const ReportTemplate &report, const QHash<QString, int> &columns)
{
    // Finds [Sum:x] and [Count:x] tokens, with a space allowed after the bracket, so that only
    // columns some item reads are accumulated; names that are not model columns are skipped.
    static const QRegularExpression token(QStringLiteral("\\[\\s*(?:Sum|Count):([^\\[\\]]+)\\]"));
    QSet<int> result;
    auto add = [&](const QString &field) {
        const auto it = columns.constFind(field.trimmed());
        if (it != columns.cend()) result.insert(*it);
    };
    for (const ReportBand &band : report.bands) {
        for (const ReportItem &item : band.items) {
            if (item.kind == ItemKind::Sum || item.kind == ItemKind::Count) {
                add(item.field);
            } else if (item.kind == ItemKind::Text) {
                auto it = token.globalMatch(item.text);
                while (it.hasNext()) add(it.next().captured(1));
            }
        }
    }
    return result;
}

// Walks the rows once, placing band instances on pages.
class Layout {
public:
    Layout(QList<PreparedPage> &pages, QList<Totals> &totals,
           const ReportTemplate &report, const QAbstractItemModel *model,
           const QHash<QString, int> &columns, const AfterPrintCallback &afterPrint,
           const ProgressCallback &progress)
        : m_pages(pages), m_totals(totals), m_report(report), m_model(model),
          m_afterPrint(afterPrint), m_progress(progress)
    {
        // Bands may reach down to the top of the page footer; the footer itself is put at this
        // limit when the page finishes.
        m_limit = report.page.contentSize().height();
        if (const ReportBand *footer = report.band(BandKind::PageFooter)) {
            m_limit -= footer->height;
        }
        m_totalled = totalledColumns(report, columns).values();
        // For each group level, in groupFields order, this records the key column and the header
        // and footer band indexes. A field that is not a column gives -1, which makes every key
        // empty; a missing band also gives -1.
        for (const QString &field : report.groupFields()) {
            m_groupColumns.append(columns.value(field, -1));
            m_groupHeaders.append(indexOfGroupBand(BandKind::GroupHeader, field));
            m_groupFooters.append(indexOfGroupBand(BandKind::GroupFooter, field));
        }
        m_detail = indexOf(BandKind::Detail);
    }

    // False when the progress stopped the layout.
    bool run()
    {
        m_totals.append(Totals {});   // the whole report
        startPage();
        const int rows = m_model ? m_model->rowCount() : 0;
        QStringList previousKeys;
        for (int row = 0; row < rows; ++row) {
            // Every 256 rows the progress may stop the pass. The current page still gets its
            // footer, but open group footers and the summary are not placed.
            if (m_progress && row % kProgressRows == 0 && !m_progress(row, rows)) {
                finishPage();
                return false;
            }
            const QStringList keys = groupKeys(row);
            // changed is the first group level whose key differs from the previous row's. With
            // keys [A,X] then [A,Y] it is 1, so level 1 closes and reopens while level 0 stays
            // open. When no key differs it equals the level count, and nothing closes or opens.
            int changed = 0;
            if (row > 0) {
                changed = static_cast<int>(keys.size());
                for (int level = 0; level < keys.size(); ++level) {
                    if (keys.at(level) != previousKeys.at(level)) {
                        changed = level;
                        break;
                    }
                }
                // Footers show the previous row, which is the last row of the closing group.
                closeGroups(changed, row - 1);
            }
            openGroups(changed, row);
            if (m_detail >= 0) {
                place(m_detail, row, 0);
            }
            // Accumulated after the detail is placed, so a row whose detail moved to a new page
            // counts towards that page's totals.
            accumulate(row);
            previousKeys = keys;
        }
        if (rows > 0) {
            closeGroups(0, rows - 1);
        }
        const int summary = indexOf(BandKind::Summary);
        if (summary >= 0) {
            // With no rows this passes row -1, so the summary shows no record values.
            place(summary, rows - 1, 0);
        }
        finishPage();
        if (m_progress) m_progress(rows, rows);
        return true;
    }

private:
    static constexpr int kProgressRows = 256;

    int indexOf(BandKind kind) const
    {
        for (int i = 0; i < m_report.bands.size(); ++i) {
            if (m_report.bands.at(i).kind == kind) return i;
        }
        return -1;
    }

    int indexOfGroupBand(BandKind kind, const QString &field) const
    {
        for (int i = 0; i < m_report.bands.size(); ++i) {
            const ReportBand &b = m_report.bands.at(i);
            if (b.kind == kind && b.groupField == field) return i;
        }
        return -1;
    }

    double heightOf(int bandIndex) const
    {
        return bandIndex >= 0 ? m_report.bands.at(bandIndex).height : 0.0;
    }

    QStringList groupKeys(int row) const
    {
        QStringList keys;
        keys.reserve(m_groupColumns.size());
        for (int column : m_groupColumns) {
            keys.append(column >= 0 ? m_model->data(m_model->index(row, column)).toString() : QString());
        }
        return keys;
    }

    void openGroups(int fromLevel, int row)
    {
        // Each opened group gets a fresh Totals entry, and m_groupTotals holds its index for that
        // level until the level reopens.
        m_groupTotals.resize(m_groupColumns.size());
        for (int level = fromLevel; level < m_groupColumns.size(); ++level) {
            m_groupTotals[level] = static_cast<int>(m_totals.size());
            m_totals.append(Totals {});
            const int header = m_groupHeaders.at(level);
            if (header < 0) continue;
            // A forced break is skipped while no row is on the page yet, so a header that already
            // begins a page does not leave a blank page.
            if (m_report.bands.at(header).startNewPage && m_rowsOnPage > 0) {
                newPage();
            }
            // A group header stays with the first record of its group.
            if (!fits(heightOf(header) + heightOf(m_detail))) {
                newPage();
            }
            place(header, row, m_groupTotals.at(level));
        }
    }

    void closeGroups(int toLevel, int lastRow)
    {
        for (int level = static_cast<int>(m_groupColumns.size()) - 1; level >= toLevel; --level) {
            const int footer = m_groupFooters.at(level);
            if (footer >= 0) {
                place(footer, lastRow, m_groupTotals.at(level));
            }
        }
    }

    void accumulate(int row)
    {
        // Scope 0 is the whole report, followed by the current page and then each group level's
        // current entry.
        QList<int> scopes {0, m_pageTotals};
        for (int level = 0; level < m_groupTotals.size(); ++level) {
            scopes.append(m_groupTotals.at(level));
        }
        for (int scope : scopes) {
            ++m_totals[scope].rows;
        }
        for (int column : m_totalled) {
            const QVariant value = m_model->data(m_model->index(row, column));
            double number = 0;
            // Only values that numericValue accepts are summed, while any value with non-empty
            // text counts as filled, so a column's sum and filled count can cover different rows.
            const bool isNumber = numericValue(value, &number);
            const bool isFilled = !value.toString().isEmpty();
            for (int scope : scopes) {
                Totals &t = m_totals[scope];
                if (isNumber) t.sums[column] += number;
                if (isFilled) ++t.filled[column];
            }
        }
        if (m_firstRowOnPage < 0) m_firstRowOnPage = row;
        m_lastRowOnPage = row;
        ++m_rowsOnPage;
    }

    bool fits(double height) const
    {
        // The second test accepts any band at the top of an empty body, so a band taller than the
        // free space does not leave a page holding only headers.
        return m_y + height <= m_limit + kEpsilon || m_y <= m_bodyTop + kEpsilon;
    }

    void place(int bandIndex, int row, int totalsIndex)
    {
        if (!fits(heightOf(bandIndex))) {
            newPage();
        }
        put(bandIndex, m_y, row, totalsIndex);
        m_y += heightOf(bandIndex);
    }

    void put(int bandIndex, double y, int row, int totalsIndex)
    {
        PreparedPage &page = m_pages.last();
        page.bands.append(BandInstance {bandIndex, y, row, totalsIndex});
        if (m_afterPrint) {
            const ReportBand &band = m_report.bands.at(bandIndex);
            const int pageIndex = static_cast<int>(m_pages.size()) - 1;
            for (const ReportItem &item : band.items) {
                m_afterPrint(ReportOutputEvent {ReportOutputEvent::Item, &band, &item, pageIndex, row});
            }
            m_afterPrint(ReportOutputEvent {ReportOutputEvent::Band, &band, nullptr, pageIndex, row});
        }
    }

    void startPage()
    {
        m_pages.append(PreparedPage {});
        m_pageTotals = static_cast<int>(m_totals.size());
        m_totals.append(Totals {});
        m_y = 0;
        m_firstRowOnPage = -1;
        m_lastRowOnPage = -1;
        m_rowsOnPage = 0;
        // The report title goes on the first page only, above the page header.
        if (m_pages.size() == 1) {
            putHeader(BandKind::ReportTitle, 0);
        }
        // Remembers where this page's own headers begin, so that finishPage skips the report title
        // when it patches rows.
        m_pageHeaderSlot = static_cast<int>(m_pages.last().bands.size());
        putHeader(BandKind::PageHeader, m_pageTotals);
        putHeader(BandKind::ColumnHeader, 0);
        m_bodyTop = m_y;
    }

    void putHeader(BandKind kind, int totalsIndex)
    {
        const int index = indexOf(kind);
        if (index >= 0) {
            // Headers carry no row yet. Page headers get theirs in finishPage, but their
            // after-print event has already gone out with row -1.
            put(index, m_y, -1, totalsIndex);
            m_y += heightOf(index);
        }
    }

    void finishPage()
    {
        PreparedPage &page = m_pages.last();
        // Page headers show the page's first record, once the page is known.
        for (int i = m_pageHeaderSlot; i < page.bands.size(); ++i) {
            if (m_report.bands.at(page.bands.at(i).bandIndex).kind == BandKind::PageHeader) {
                page.bands[i].row = m_firstRowOnPage;
            }
        }
        const int footer = indexOf(BandKind::PageFooter);
        if (footer >= 0) {
            // The footer sits at m_limit rather than at the cursor, so it stays at the bottom of
            // the area; it shows the page's last row and reads the page's Totals.
            put(footer, m_limit, m_lastRowOnPage, m_pageTotals);
        }
    }

    void newPage()
    {
        finishPage();
        startPage();
    }

    QList<PreparedPage> &m_pages;
    QList<Totals> &m_totals;
    const ReportTemplate &m_report;
    const QAbstractItemModel *m_model;
    const AfterPrintCallback &m_afterPrint;
    const ProgressCallback &m_progress;

    double m_limit = 0;       // where the page footer begins
    double m_y = 0;
    double m_bodyTop = 0;     // below the headers of the current page
    int m_detail = -1;
    int m_pageTotals = 0;
    int m_pageHeaderSlot = 0;
    int m_firstRowOnPage = -1;
    int m_lastRowOnPage = -1;
    int m_rowsOnPage = 0;
    QList<int> m_totalled;
    QList<int> m_groupColumns;
    QList<int> m_groupHeaders;
    QList<int> m_groupFooters;
    QList<int> m_groupTotals;
};

} // namespace

bool fetchAllRows(QAbstractItemModel *model, const ProgressCallback &progress)
{
    // Each round reports the rows loaded so far with a total of 0, because the final count is not
    // known until canFetchMore returns false.
    while (model && model->canFetchMore(QModelIndex())) {
        if (progress && !progress(model->rowCount(), 0)) return false;
        model->fetchMore(QModelIndex());
    }
    return true;
}

PreparedReport ReportEngine::prepare(const ReportTemplate &report, const QAbstractItemModel *model,
                                     const AfterPrintCallback &afterPrint,
                                     const ProgressCallback &progress, bool *stopped)
{
    PreparedReport out;
    // Band indexes in the instances refer to this normalized copy, not to the caller's template.
    out.m_report = report;
    out.m_report.normalize();
    out.m_model = model;
    out.m_preparedAt = QDateTime::currentDateTime();
    if (model) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString name = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            // When two columns share a title, the first one wins.
            if (!out.m_columns.contains(name)) out.m_columns.insert(name, column);
        }
    }
    for (const ReportBand &band : out.m_report.bands) {
        for (const ReportItem &item : band.items) {
            if (item.kind == ItemKind::Image && !item.imageData.isEmpty()) {
                // Keyed by the address of the copy's image bytes, so itemImage finds them for
                // items taken from this same copy.
                out.m_images.insert(item.imageData.constData(), QImage::fromData(item.imageData));
            }
        }
    }
    const bool complete =
        Layout(out.m_pages, out.m_totals, out.m_report, model, out.m_columns, afterPrint, progress).run();
    if (stopped) *stopped = !complete;
    return out;
}

} // namespace tabulon::report
