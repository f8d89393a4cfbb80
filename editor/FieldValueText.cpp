/*
 * Turns stored field values into the text the editor's edit boxes and grid show. text gives
 * Booleans as True/False and date-times in a fixed form, and otherwise falls back to the variant's
 * own string. editText and displayText differ from it only for Float, where both go through
 * twoDecimals: editText shows NULL as 0.00, displayText leaves it empty. twoDecimals rounds on
 * decimal digit text, not on the binary double.
 */
#include "FieldValueText.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace FieldValueText {

namespace {

bool isTrue(const QVariant& v)
{
    // Blank text, "0" or "false" in any case is false; any other text, such as "no", is true.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        return !(t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("false"));
    }
    return v.toBool();
}

QString dateTimeText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

} // namespace

QString twoDecimals(double value)
{
    // NaN and the infinities have no decimal point, so Qt's own text for them is returned.
    if (!std::isfinite(value))
        return QString::number(value);
    // The shortest decimal form first, so that 2.675 is rounded as written, not as stored in binary.
    QString s = QString::number(value, 'f', 12);
    const bool negative = s.startsWith('-');
    if (negative)
        s.remove(0, 1);
    const qsizetype dot = s.indexOf('.');
    QString digits = s.left(dot) + s.mid(dot + 1, 2);
    // The third decimal always exists, because format 'f' with 12 places always writes twelve
    // decimals.
    const bool roundUp = s.at(dot + 3) >= QLatin1Char('5');
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        // The carry runs leftward through the nines. Example: 9.996 gives digits "999", which
        // becomes "000", and with i < 0 a '1' is prepended, so "1000" reads "10.00".
        while (i >= 0) {
            if (digits[i] == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
                --i;
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    QString out = digits.left(digits.size() - 2) + QLatin1Char('.') + digits.right(2);
    // A negative value that rounds to all zeros, such as -0.001, loses its sign and gives "0.00".
    const bool zero = std::none_of(out.cbegin(), out.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    return (negative && !zero) ? QLatin1Char('-') + out : out;
}

QString text(const QVariant& value, FieldType type)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (type) {
    case FieldType::Boolean:
        return isTrue(value) ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::DateTime:
        return dateTimeText(value);
    default:
        break;
    }
    // Columns of other types may still hold a date-time, which is then formatted the same way.
    if (value.typeId() == QMetaType::QDateTime)
        return dateTimeText(value);
    return value.toString();
}

QString editText(const QVariant& value, FieldType type)
{
    if (type == FieldType::Float)
        return twoDecimals(value.isNull() ? 0.0 : value.toDouble());
    return text(value, type);
}

QString displayText(const QVariant& value, FieldType type)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (type == FieldType::Float) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? twoDecimals(d) : value.toString();
    }
    return text(value, type);
}

} // namespace FieldValueText
