#pragma once

#include <QColor>
#include <QIdentityProxyModel>

namespace fuelmon {

// The loading-record grid's colours: every cell of a row whose 备注 is "异常" gets a
// light blue-violet background; other rows keep the grid's own colours.
class RecordShading : public QIdentityProxyModel
{
    Q_OBJECT

public:
    static inline const QString RemarkColumn = QStringLiteral("备注");
    static inline const QString AbnormalRemark = QStringLiteral("异常");
    static QColor AbnormalColor() { return QColor(196, 196, 255); }

    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int RemarkColumnIndex() const;
};

} // namespace fuelmon
