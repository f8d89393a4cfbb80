#include "StoredPassword.h"

#include "platform/TextUtil.h"

namespace StoredPassword {

QString digestFor(const QString&, const QString& typed)
{
    return TextUtil::passwordDigest(typed);
}

} // namespace StoredPassword
