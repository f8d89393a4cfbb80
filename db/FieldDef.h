#pragma once

#include <QString>

// The six field types of a user table, matched after upper-casing.
enum class FieldType { VarChar, Boolean, Int, Float, DateTime, Image, Unknown };

namespace FieldTypes {
// The spellings the table designer offers, in its order.
const QStringList& designerNames();
// Matches a stored type text without regard to case; Unknown when it is none of the six.
FieldType match(const QString& storedType);
}

// One row of a field definition table Bsys_<name>.
struct FieldDef {
    QString name;        // 字段名称
    QString type;        // 字段类型, as stored
    QString width;       // 字段宽度
    QString decimals;    // 小数位
    bool allowNull = true;   // 允许为空
    QString formula;     // 计算公式
    bool visible = true;     // 是否可见
    bool chineseInput = true;  // 是否汉字输入

    FieldType kind() const { return FieldTypes::match(type); }
    bool isComputed() const { return !formula.trimmed().isEmpty(); }
    bool isPasswordColumn() const { return name == QStringLiteral("用户密码") && kind() == FieldType::VarChar; }
};
