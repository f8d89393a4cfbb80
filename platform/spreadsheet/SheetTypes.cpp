#include "platform/spreadsheet/SheetTypes.h"

#include "platform/spreadsheet/ExcelValues.h"

#include <cmath>
#include <memory>

namespace tabulon::spreadsheet {

RowSource rowsFromList(QList<QVariantList> rows)
{
    auto data = std::make_shared<QList<QVariantList>>(std::move(rows));
    auto next = std::make_shared<qsizetype>(0);
    return [data, next](QVariantList &row) {
        if (*next >= data->size())
            return false;
        row = data->at((*next)++);
        return true;
    };
}

std::optional<QDateTime> dateTimeValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? std::optional<QDateTime>(QDateTime(d, QTime(0, 0))) : std::nullopt;
    }
    default:
        break;
    }
    const QString s = value.toString().trimmed();
    if (s.isEmpty())
        return std::nullopt;
    for (const char *fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                            "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(fmt));
        if (dt.isValid())
            return dt;
    }
    const QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

std::optional<double> numericValue(ColumnKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Float: {
        bool ok = false;
        double d;
        if (value.typeId() == QMetaType::QString)
            d = value.toString().trimmed().toDouble(&ok);
        else
            d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return std::nullopt;
        return d;
    }
    case ColumnKind::DateTime: {
        const auto dt = dateTimeValue(value);
        if (!dt)
            return std::nullopt;
        return excelSerialFromDateTime(*dt);
    }
    case ColumnKind::Text:
    case ColumnKind::Boolean:
        break;
    }
    return std::nullopt;
}

QString shownText(ColumnKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (kind) {
    case ColumnKind::Text:
        break;
    case ColumnKind::Integer: {
        if (value.typeId() == QMetaType::QString)
            break;
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok && std::isfinite(d))
            return numberText(std::round(d));
        break;
    }
    case ColumnKind::Float: {
        bool ok = false;
        const double d = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                              : value.toDouble(&ok);
        if (ok && std::isfinite(d))
            return QString::number(d, 'f', 2);
        break;
    }
    case ColumnKind::DateTime: {
        if (const auto dt = dateTimeValue(value))
            return dt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    }
    case ColumnKind::Boolean: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        const QString s = value.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1")
            || s == QLatin1String("-1"))
            return QStringLiteral("True");
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return QStringLiteral("False");
        return s;
    }
    }
    return value.toString();
}

} // namespace tabulon::spreadsheet
