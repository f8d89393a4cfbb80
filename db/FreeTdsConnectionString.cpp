#include "FreeTdsConnectionString.h"

#include <QRegularExpression>
#include <QStringList>

namespace FreeTdsConnectionString {

namespace {

// The value as the driver reads it back, or nothing when it cannot be written.
bool writeValue(const QString& v, QString* out)
{
    if (v.contains(QLatin1String("};")))
        return false;
    if (v.contains(';') || v.startsWith('{'))
        *out = '{' + v + '}';
    else
        *out = v;
    return true;
}

QString refusal(const QString& what)
{
    return QStringLiteral("%1中含有“};”，无法写入 SQL Server 的连接字符串（驱动程序会把它后面的部分当作另外的连接参数）。"
                          "请在数据库服务器上改用不含“};”的%1，再重新配置数据库连接。")
        .arg(what);
}

} // namespace

ServerAddress parseServer(const QString& text)
{
    ServerAddress a;
    a.server = text.trimmed();
    // A port after the last ',' or after the one ':' of the text.
    static const QRegularExpression withPort(QStringLiteral("^(.*[^\\s,:])\\s*[,:]\\s*(\\d{1,5})$"));
    const QRegularExpressionMatch m = withPort.match(a.server);
    if (m.hasMatch() && m.captured(1).count(':') == 0) {
        const int port = m.captured(2).toInt();
        if (port > 0 && port <= 65535) {
            a.server = m.captured(1);
            a.port = port;
            // With a port the instance name plays no part.
            const int slash = a.server.indexOf('\\');
            if (slash > 0)
                a.server.truncate(slash);
        }
    }
    // A default instance listens on 1433; a named one is found by the driver.
    if (a.port < 0 && !a.server.contains('\\'))
        a.port = 1433;
    return a;
}

Result build(const ConnectionSettings& s, bool integrated)
{
    Result r;
    const ServerAddress address = parseServer(s.server);
    struct Key {
        QString name;
        QString value;
        QString what;   // the value's name in a refusal
    };
    QList<Key> keys;
    if (!integrated)
        keys << Key{QStringLiteral("PWD"), s.password, QStringLiteral("密码")}
             << Key{QStringLiteral("UID"), s.user, QStringLiteral("用户名")};
    keys << Key{QStringLiteral("DATABASE"), s.database, QStringLiteral("数据库名称")}
         << Key{QStringLiteral("SERVER"), address.server, QStringLiteral("服务器名称")};
    if (address.port > 0)
        keys << Key{QStringLiteral("PORT"), QString::number(address.port), QString()};
    if (integrated)
        keys << Key{QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"), QString()};
    else
        keys << Key{QStringLiteral("PacketSize"), QStringLiteral("4096"), QString()}
             << Key{QStringLiteral("WSID"), s.server, QStringLiteral("服务器名称")};
    keys << Key{QStringLiteral("TDS_Version"), QStringLiteral("7.4"), QString()}
         << Key{QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"), QString()};

    QStringList parts{QStringLiteral("DRIVER={FreeTDS}")};
    for (const Key& k : keys) {
        QString written;
        if (!writeValue(k.value, &written)) {
            r.problem = refusal(k.what);
            return r;
        }
        parts << k.name + '=' + written;
    }
    r.text = parts.join(';') + ';';
    return r;
}

} // namespace FreeTdsConnectionString
