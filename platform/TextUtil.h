#pragma once

#include <QByteArray>
#include <QString>

// Text helpers shared by every subsystem.
namespace TextUtil {

// The text's bytes in the Chinese national code page (GBK / GB2312 superset).
QByteArray gbkBytes(const QString& text);
// Decodes bytes of that code page.
QString fromGbk(const QByteArray& bytes);

// MD5 over the GB2312/GBK bytes of the password, 32 lowercase hex characters.
// This is the form in which user passwords are stored.
QString passwordDigest(const QString& password);

// An SQL string literal: the value in single quotes, each quote inside doubled.
QString sqlLiteral(const QString& value);

// True when the name can be written into SQL unquoted as (part of) an
// identifier: letters (any script), digits and underscores only, at most 100
// characters. With allowLeadingDigit false the first character must not be a
// digit (column names); table names follow a prefix such as "Bd_", so their
// first character may be a digit ("2建立系统主菜单").
bool isPlainIdentifier(const QString& name, bool allowLeadingDigit);

} // namespace TextUtil
