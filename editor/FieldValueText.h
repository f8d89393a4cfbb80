#pragma once

#include "db/FieldDef.h"

#include <QString>
#include <QVariant>

// How a stored value reads as text in the editor: in its edit boxes, its grid
// and the log's record text. Booleans read "True"/"False", date-times
// "yyyy-MM-dd HH:mm:ss", Float fields in the edit boxes and the grid "0.00".
namespace FieldValueText {

// The value as text, Float as stored (NULL gives an empty text).
QString text(const QVariant& value, FieldType type);
// The value as an edit box takes it: Float formatted "0.00", also for NULL.
QString editText(const QVariant& value, FieldType type);
// The value as the grid shows it: Float "0.00", NULL empty.
QString displayText(const QVariant& value, FieldType type);

// A number in the format "0.00", rounded half away from zero on its shortest
// decimal form (so 2.675 gives 2.68).
QString twoDecimals(double value);

} // namespace FieldValueText
