/*
 * Hands the typed password to PasswordPolicy, which decides the value stored.
 */
#include "StoredPassword.h"

#include "PasswordPolicy.h"

namespace StoredPassword {

QString digestFor(const QString& connection, const QString& optionIni, const QString& typed)
{
    return PasswordPolicy::storedValue(connection, optionIni, typed);
}

} // namespace StoredPassword
