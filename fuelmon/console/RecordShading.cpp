/*
 * Colours whole rows by the remark column's text and passes every other role through unchanged.
 */
#include "fuelmon/console/RecordShading.h"

namespace fuelmon {

QVariant RecordShading::data(const QModelIndex& index, int role) const
{
    if (role != Qt::BackgroundRole || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    // The remark column is found by its header text, case-insensitively, on each background
    // request, so it follows the source's column order. When there is no such column, nothing is
    // shaded.
    const int remark = RemarkColumnIndex();
    if (remark >= 0) {
        const QModelIndex cell = this->index(index.row(), remark);
        // The match is exact on the display text, so a remark with extra blanks is not shaded.
        if (QIdentityProxyModel::data(cell, Qt::DisplayRole).toString() == AbnormalRemark)
            return AbnormalColor();
    }
    return QIdentityProxyModel::data(index, role);
}

int RecordShading::RemarkColumnIndex() const
{
    for (int c = 0; c < columnCount(); ++c) {
        if (headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().compare(RemarkColumn, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

} // namespace fuelmon
