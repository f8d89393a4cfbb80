/*
 * Resolves what a prepared report prints, on demand, from state that ReportEngine filled in.
 * itemText picks a value by item kind, and text items go through substitute, which expands
 * bracketed tokens into page numbers, the preparation time, row numbers, totals or model values.
 * Field values are read live from the model through the name-to-column map. Sums and counts come
 * from the Totals entry that the band instance points to.
 */
#include "platform/report/PreparedReport.h"

#include "platform/report/ReportValueFormat.h"

#include <QAbstractItemModel>
#include <QRegularExpression>

namespace tabulon::report {

QVariant PreparedReport::fieldValue(const QString &field, int row) const
{
    // An unknown field, a missing model or a row outside the model (such as -1 for a band with no
    // data row) all give a null QVariant.
    const auto column = m_columns.constFind(field);
    if (!m_model || column == m_columns.cend() || row < 0 || row >= m_model->rowCount()) {
        return {};
    }
    return m_model->data(m_model->index(row, *column), Qt::DisplayRole);
}

double PreparedReport::sumOf(const QString &field, int totalsIndex) const
{
    // An unknown field maps to column -1 and an unknown totals index to an empty Totals, so either
    // way the sum is 0.
    const int column = m_columns.value(field, -1);
    return m_totals.value(totalsIndex).sums.value(column, 0.0);
}

int PreparedReport::countOf(const QString &field, int totalsIndex) const
{
    const Totals totals = m_totals.value(totalsIndex);
    // An empty field name asks for the number of rows in the scope; a named field counts only the
    // rows whose value was not empty.
    if (field.isEmpty()) {
        return totals.rows;
    }
    return totals.filled.value(m_columns.value(field, -1), 0);
}

QString PreparedReport::substitute(const QString &text, const ReportItem &item,
                                   const BandInstance &instance, int pageIndex) const
{
    static const QRegularExpression token(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    QString out;
    qsizetype last = 0;
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Copies the literal text between tokens. For example, "Page [Page] of [TotalPages]" on
        // the second of five pages gives "Page 2 of 5".
        out += QStringView(text).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString name = match.captured(1).trimmed();
        if (name == QLatin1String("Page")) {
            out += QString::number(pageIndex + 1);
        } else if (name == QLatin1String("TotalPages")) {
            out += QString::number(pageCount());
        } else if (name == QLatin1String("Date")) {
            out += m_preparedAt.toString(QStringLiteral("yyyy-MM-dd"));
        } else if (name == QLatin1String("Time")) {
            out += m_preparedAt.toString(QStringLiteral("HH:mm:ss"));
        } else if (name == QLatin1String("Row")) {
            // Row numbers print 1-based; a band with no data row prints nothing here.
            out += instance.row >= 0 ? QString::number(instance.row + 1) : QString();
        } else if (name == QLatin1String("Count")) {
            out += QString::number(countOf(QString(), instance.totalsIndex));
        } else if (name.startsWith(QLatin1String("Sum:"))) {
            out += formatNumber(sumOf(name.mid(4).trimmed(), instance.totalsIndex), item.format);
        } else if (name.startsWith(QLatin1String("Count:"))) {
            out += QString::number(countOf(name.mid(6).trimmed(), instance.totalsIndex));
        } else if (m_columns.contains(name)) {
            out += formatValue(fieldValue(name, instance.row), item.format);
        } else {
            out += match.captured(0);   // not ours: printed as written
        }
    }
    out += QStringView(text).mid(last);
    return out;
}

QString PreparedReport::itemText(const ReportItem &item, const BandInstance &instance,
                                 int pageIndex) const
{
    switch (item.kind) {
    case ItemKind::Text:
        return substitute(item.text, item, instance, pageIndex);
    case ItemKind::Field:
        return formatValue(fieldValue(item.field, instance.row), item.format);
    case ItemKind::Sum:
        return formatNumber(sumOf(item.field, instance.totalsIndex), item.format);
    case ItemKind::Count:
        return QString::number(countOf(item.field, instance.totalsIndex));
    case ItemKind::Line:
    case ItemKind::Rectangle:
    case ItemKind::Image:
        break;
    }
    return {};
}

QImage PreparedReport::itemImage(const ReportItem &item) const
{
    // Hits only for items whose image bytes are the ones decoded in prepare from this report's own
    // template copy; any other item is decoded again on every call.
    const auto cached = m_images.constFind(item.imageData.constData());
    if (cached != m_images.cend()) {
        return *cached;
    }
    return QImage::fromData(item.imageData);
}

} // namespace tabulon::report
