#include "InputConversion.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace InputConversion {

namespace {

InputValue refuse(const QString& message)
{
    return {false, {}, message};
}

QDateTime parseDateTime(const QString& t)
{
    static const char* formats[] = {
        "yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d", "yyyy/M/d H:m:s", "yyyy/M/d H:m", "yyyy/M/d",
        "yyyy.M.d H:m:s", "yyyy.M.d", "yyyy-M-dTH:m:s", "yyyy-M-d H:m:s.z", "yyyyMMdd", "H:m:s", "H:m",
    };
    for (const char* f : formats) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid()) {
            if (dt.date() == QDate(1900, 1, 1) || QLatin1String(f).startsWith('H'))
                dt.setDate(QDate(1900, 1, 1));   // a time alone is a time on the base date
            return dt;
        }
    }
    return {};
}

} // namespace

QString canonicalDateTime(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

InputValue convert(FieldType type, const QString& rawText)
{
    const QString text = rawText.trimmed();
    switch (type) {
    case FieldType::VarChar:
    case FieldType::Image:
    case FieldType::Unknown:
        return {true, rawText, {}};
    case FieldType::Int: {
        if (text.isEmpty())
            return {true, 0, {}};
        static const QRegularExpression intRe(QStringLiteral("^[+-]?\\d+$"));
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        if (!intRe.match(text).hasMatch() || !ok)
            return refuse(QStringLiteral("“%1”不是有效的整数").arg(rawText));
        if (v < INT_MIN || v > INT_MAX)
            return refuse(QStringLiteral("“%1”超出整数的范围").arg(rawText));
        return {true, v, {}};
    }
    case FieldType::Float: {
        if (text.isEmpty())
            return {true, 0.0, {}};
        static const QRegularExpression floatRe(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        bool ok = false;
        const double v = QLocale::c().toDouble(text, &ok);
        if (!floatRe.match(text).hasMatch() || !ok)
            return refuse(QStringLiteral("“%1”不是有效的数字").arg(rawText));
        return {true, v, {}};
    }
    case FieldType::Boolean: {
        const QString t = text.toLower();
        if (t.isEmpty() || t == QLatin1String("false") || t == QLatin1String("0"))
            return {true, 0, {}};
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return {true, 1, {}};
        return refuse(QStringLiteral("“%1”不是有效的逻辑值（应为 True 或 False）").arg(rawText));
    }
    case FieldType::DateTime: {
        if (text.isEmpty())
            return {true, QStringLiteral("1900-01-01 00:00:00"), {}};
        const QDateTime dt = parseDateTime(text);
        if (!dt.isValid())
            return refuse(QStringLiteral("“%1”不是有效的日期时间").arg(rawText));
        return {true, canonicalDateTime(dt), {}};
    }
    }
    return {true, rawText, {}};
}

} // namespace InputConversion
