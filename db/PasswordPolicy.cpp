/*
 * Decides which PasswordHash form newly stored passwords take. A KeepMD5 key present in the option
 * file wins; otherwise the user table is asked whether it holds any slow-form value. storedValue
 * feeds that choice to PasswordHash::make and turns an empty result into a DbError, so each call
 * can cost one query.
 */
#include "PasswordPolicy.h"

#include "DbError.h"
#include "Query.h"
#include "platform/IniFile.h"

namespace PasswordPolicy {

const QString kSection = QStringLiteral("Password");
const QString kKey = QStringLiteral("KeepMD5");

std::optional<bool> keepMd5Setting(const QString& optionIni)
{
    const IniFile ini(optionIni);
    if (!ini.hasKey(kSection, kKey))
        return std::nullopt;
    return ini.readBool(kSection, kKey, true);
}

bool databaseUsesSlowForm(const QString& connection)
{
    Query q(connection);
    q.setSql(QStringLiteral("select  count(*)  from  Bd_用户注册  where  用户密码  like  :A"));
    // $ is not a LIKE wildcard, so "$A1$%" matches exactly the values that begin with the Argon2id
    // prefix.
    q.setParam(QStringLiteral("A"), QStringLiteral("$A1$%"));
    q.open();
    return q.value(0).toLongLong() > 0;
}

bool keepsMd5(const QString& connection, const QString& optionIni)
{
    if (const auto set = keepMd5Setting(optionIni))
        return *set;
    // A table with no slow-form password, including an empty one, keeps MD5.
    return !databaseUsesSlowForm(connection);
}

PasswordHash::Form formFor(const QString& connection, const QString& optionIni)
{
    return keepsMd5(connection, optionIni) ? PasswordHash::Form::Md5 : PasswordHash::Form::Argon2id;
}

QString storedValue(const QString& connection, const QString& optionIni, const QString& password)
{
    const QString value = PasswordHash::make(password, formFor(connection, optionIni));
    if (value.isEmpty())
        throw DbError(QStringLiteral("密码无法加密（内存不足）"));
    return value;
}

} // namespace PasswordPolicy
