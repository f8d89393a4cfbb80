/*
 * Turns the arguments after the program's name into a CliRequest. One loop sorts each argument
 * into a flag, an option that takes a value, or a plain word. After the loop, the first word must
 * be a known command, the remaining words must match what positionalNames gives for it, and each
 * option must fit that command. Every refusal goes through fail, so parsing stops at the first
 * problem with one message. The --from and --to texts are kept raw until the end and then read by
 * parseCliTime.
 */
#include "CliArguments.h"

namespace {

const QStringList kCommands{QStringLiteral("export"), QStringLiteral("import"), QStringLiteral("backup"),
                            QStringLiteral("restore"), QStringLiteral("query"), QStringLiteral("check")};

// How many file and table words each command takes, in order.
QStringList positionalNames(const QString& command, bool scheduled)
{
    // Names come in the order the words must be given, e.g. export 客户名称 out.csv sets TABLE and
    // then FILE; backup with --scheduled takes no words, and check gets the empty list.
    if (command == QLatin1String("export") || command == QLatin1String("import"))
        return {QStringLiteral("TABLE"), QStringLiteral("FILE")};
    if (command == QLatin1String("backup"))
        return scheduled ? QStringList{} : QStringList{QStringLiteral("FILE")};
    if (command == QLatin1String("restore"))
        return {QStringLiteral("FILE")};
    if (command == QLatin1String("query"))
        return {QStringLiteral("TABLE")};
    return {};
}

bool isSecretOption(const QString& arg)
{
    static const QStringList secrets{QStringLiteral("--user"), QStringLiteral("--password"), QStringLiteral("-p"),
                                     QStringLiteral("--passwd"), QStringLiteral("--pass")};
    // Only the text before the first '=' is compared, so --password=x and -p=x are refused like
    // the bare forms.
    const QString name = arg.section(QLatin1Char('='), 0, 0);
    return secrets.contains(name);
}

} // namespace

// Date-and-time patterns are tried first, in order, then a bare date: "2024-05-06 08:00" fails the
// two patterns with seconds and matches the third, while "2024-05-06" with end set gives
// 2024-05-06 23:59:59. Any other text gives an invalid QDateTime.
QDateTime parseCliTime(const QString& text, bool end)
{
    const QString t = text.trimmed();
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-ddTHH:mm")}) {
        const QDateTime dt = QDateTime::fromString(t, format);
        if (dt.isValid())
            return dt;
    }
    const QDate day = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return {};
    return QDateTime(day, end ? QTime(23, 59, 59) : QTime(0, 0, 0));
}

CliParsed parseCliArguments(const QStringList& arguments)
{
    CliParsed parsed;
    CliRequest& r = parsed.request;
    auto fail = [&](const QString& error) {
        parsed.ok = false;
        parsed.error = error;
        return parsed;
    };
    if (arguments.isEmpty())
        return fail(QStringLiteral("没有给出命令"));
    QStringList words;
    QString fromText, toText;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        // Takes the value after '=' in a --option=value argument, otherwise the next argument,
        // advancing i so the loop skips it; e.g. --where-like=客户=甲 splits at its first '=' and
        // yields 客户=甲. Returns false when nothing follows the option.
        auto value = [&](QString* out) {
            const int eq = arg.indexOf(QLatin1Char('='));
            if (eq > 0 && arg.startsWith(QLatin1String("--"))) {
                *out = arg.mid(eq + 1);
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments.at(++i);
            return true;
        };
        const QString name = arg.startsWith(QLatin1String("--")) ? arg.section(QLatin1Char('='), 0, 0) : arg;
        // Checked before every other option, so a secret on the command line fails the run even
        // beside --help.
        if (isSecretOption(arg))
            return fail(QStringLiteral("用户名和密码不能写在命令行上，请用环境变量 TABULON_USER、TABULON_PASSWORD 或者标准输入"));
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            r.help = true;
        } else if (name == QLatin1String("--force")) {
            r.force = true;
        } else if (name == QLatin1String("--scheduled")) {
            r.scheduled = true;
        } else if (name == QLatin1String("--where-like")) {
            QString pair;
            if (!value(&pair))
                return fail(QStringLiteral("--where-like 后面缺少 字段=值"));
            const int eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return fail(QStringLiteral("--where-like 的格式是 字段=值：%1").arg(pair));
            r.likeField = pair.left(eq).trimmed();
            r.likeValue = pair.mid(eq + 1);
        } else if (name == QLatin1String("--from")) {
            if (!value(&fromText))
                return fail(QStringLiteral("--from 后面缺少时间"));
        } else if (name == QLatin1String("--to")) {
            if (!value(&toText))
                return fail(QStringLiteral("--to 后面缺少时间"));
        } else if (arg.startsWith(QLatin1String("--")) && arg.size() > 2) {
            return fail(QStringLiteral("不认识的选项：%1").arg(arg));
        } else {
            // Plain words, a bare -- and single-dash arguments other than -h land here; the first
            // of them becomes the command wherever it stood among the options.
            words << arg;
        }
    }
    // Help needs no command and skips all later checks, but only once the loop has finished
    // without a failure.
    if (r.help) {
        parsed.ok = true;
        return parsed;
    }
    if (words.isEmpty())
        return fail(QStringLiteral("没有给出命令"));
    r.command = words.takeFirst();
    if (!kCommands.contains(r.command))
        return fail(QStringLiteral("不认识的命令：%1").arg(r.command));
    const QStringList names = positionalNames(r.command, r.scheduled);
    // The count must match exactly, and it is checked before the options' fit, so a wrong number
    // of words is reported first.
    if (words.size() != names.size())
        return fail(QStringLiteral("命令 %1 需要的参数：%2").arg(r.command, names.isEmpty() ? QStringLiteral("无") : names.join(QLatin1Char(' '))));
    for (int k = 0; k < names.size(); ++k) {
        if (names[k] == QLatin1String("TABLE"))
            r.table = words[k];
        else
            r.file = words[k];
    }

    const bool filters = r.command == QLatin1String("export") || r.command == QLatin1String("query");
    if (!filters && (!r.likeField.isEmpty() || !fromText.isEmpty() || !toText.isEmpty()))
        return fail(QStringLiteral("只有 export 和 query 可以加 --where-like、--from、--to"));
    if (r.force && r.command != QLatin1String("restore"))
        return fail(QStringLiteral("只有 restore 可以加 --force"));
    if (r.scheduled && r.command != QLatin1String("backup"))
        return fail(QStringLiteral("只有 backup 可以加 --scheduled"));
    // Both bounds or neither; the end is read with end set, so a bare --to date reaches that day's
    // last second.
    if (fromText.isEmpty() != toText.isEmpty())
        return fail(QStringLiteral("--from 和 --to 要一起给出"));
    if (!fromText.isEmpty()) {
        r.from = parseCliTime(fromText, false);
        r.to = parseCliTime(toText, true);
        if (!r.from.isValid())
            return fail(QStringLiteral("--from 的时间不对：%1（例如 2024-05-06 或 2024-05-06 08:00:00）").arg(fromText));
        if (!r.to.isValid())
            return fail(QStringLiteral("--to 的时间不对：%1（例如 2024-05-06 或 2024-05-06 18:00:00）").arg(toText));
    }
    parsed.ok = true;
    return parsed;
}

QString cliUsage()
{
    return QStringLiteral(
        "用法: tabulon-cli 命令 [参数]\n"
        "  export TABLE FILE [--where-like 字段=值] [--from 时间 --to 时间]\n"
        "                        把表格的记录导出到文件（按扩展名：xls xlsx csv htm rtf txt）\n"
        "  import TABLE FILE     把电子表格或 CSV 文件的记录导入表格\n"
        "  backup FILE           备份数据库到文件，写完后读回检查\n"
        "  backup --scheduled    按系统参数里的定时备份设置备份，并删除过期的备份\n"
        "  restore FILE [--force]\n"
        "                        先把现在的数据库备份到“恢复前备份”目录，再用备份文件恢复数据库；\n"
        "                        有其他程序连接或者备份不成功时拒绝，除非加 --force\n"
        "  query TABLE [--where-like 字段=值] [--from 时间 --to 时间]\n"
        "                        以 CSV 格式在标准输出列出表格的记录\n"
        "  check                 检查数据库和系统表格\n"
        "TABLE 是菜单里表格的名称（例如 客户名称）；--where-like 的值可以用 % 和 _，\n"
        "不含它们时匹配字段中任何位置；--from、--to 按创建日期，时间如 2024-05-06 或 2024-05-06 08:00:00。\n"
        "用户名和密码取自环境变量 TABULON_USER、TABULON_PASSWORD，没有时从标准输入读取（各占一行）。\n"
        "退出状态：0 成功，1 失败，2 命令行错误，3 登录失败，4 没有权限，5 有其他程序正在使用数据库。");
}
