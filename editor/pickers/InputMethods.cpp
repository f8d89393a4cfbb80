/*
 * Talks to the Fcitx 5 controller over the session bus to list the methods of the current
 * input-method group and to switch the current method. installed checks that the service is
 * registered, asks for the current group's name, reads that group's items and names each one from
 * the list of available methods. idFor matches a preference by shown name or id, and select sends
 * SetCurrentIM for the match without waiting for an answer. No call starts the service, and each
 * failure gives an empty result.
 */
#include "InputMethods.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QHash>
#include <QStringList>

namespace InputMethods {

namespace {

const QString kService = QStringLiteral("org.fcitx.Fcitx5");
const QString kPath = QStringLiteral("/controller");
const QString kInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");
constexpr int kTimeoutMs = 1000;

// Calls a controller method without starting the framework; empty on failure.
QList<QVariant> call(const QString& method, const QList<QVariant>& args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    m.setArguments(args);
    // With auto-start off, a session without Fcitx gets an error reply instead of having the
    // service launched.
    m.setAutoStartService(false);
    // Blocks for up to kTimeoutMs; an error reply or a timeout is not a ReplyMessage and so yields
    // an empty list.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments();
}

// Reads an array of structures, keeping the string fields of each in order.
QList<QStringList> readStringStructs(const QVariant& v)
{
    QList<QStringList> out;
    // A value that is not a D-Bus argument, such as an empty QVariant, gives an empty list.
    if (!v.canConvert<QDBusArgument>())
        return out;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QStringList row;
        arg.beginStructure();
        while (!arg.atEnd()) {
            // Only string fields are kept. Booleans are read and dropped so the walk moves past
            // them, and any other type ends the walk of this structure.
            const QString sig = arg.currentSignature();
            if (sig == QLatin1String("s")) {
                QString s;
                arg >> s;
                row << s;
            } else if (sig == QLatin1String("b")) {
                bool b = false;
                arg >> b;
            } else {
                break;
            }
        }
        arg.endStructure();
        // Every structure appends a row, even one that holds no strings.
        out << row;
    }
    arg.endArray();
    return out;
}

} // namespace

QList<Entry> installed()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value())
        return {};

    const QList<QVariant> group = call(QStringLiteral("CurrentInputMethodGroup"));
    if (group.isEmpty())
        return {};
    // The group's name is the first reply argument; the second argument of this reply holds the
    // group's items, and the first string of each item is taken as the method id.
    const QList<QVariant> info = call(QStringLiteral("InputMethodGroupInfo"), {group.at(0).toString()});
    if (info.size() < 2)
        return {};
    const QList<QStringList> items = readStringStructs(info.at(1));

    // Display names come from the list of available methods.
    QHash<QString, QString> names;
    const QList<QVariant> available = call(QStringLiteral("AvailableInputMethods"));
    if (!available.isEmpty()) {
        // The first string of each available entry is the id and the second is its display name;
        // shorter rows are skipped.
        for (const QStringList& m : readStringStructs(available.at(0)))
            if (m.size() >= 2)
                names.insert(m.at(0), m.at(1));
    }

    QList<Entry> out;
    for (const QStringList& item : items) {
        const QString id = item.value(0);
        if (!id.isEmpty())
            out.append({id, names.value(id, id)});
    }
    return out;
}

QString idFor(const QString& preferred, const QList<Entry>& methods)
{
    const QString wanted = preferred.trimmed();
    if (wanted.isEmpty())
        return {};
    // The first match in the list's order wins.
    for (const Entry& e : methods)
        if (e.name.compare(wanted, Qt::CaseInsensitive) == 0 || e.id.compare(wanted, Qt::CaseInsensitive) == 0)
            return e.id;
    return {};
}

bool select(const QString& preferred)
{
    if (preferred.trimmed().isEmpty())
        return false;
    // installed is queried again on every call, which means up to four blocking bus calls before
    // the send.
    const QString id = idFor(preferred, installed());
    if (id.isEmpty())
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetCurrentIM"));
    m.setArguments({id});
    m.setAutoStartService(false);
    // No answer is awaited: the switch is the framework's business.
    return QDBusConnection::sessionBus().send(m);
}

QStringList installedNames()
{
    QStringList names;
    for (const Entry& e : installed())
        names << e.name;
    return names;
}

} // namespace InputMethods
