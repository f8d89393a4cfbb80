/*
 * Provides the replaceable power-off service. instance() returns a LogindPowerService unless
 * setInstance has installed another. RecordingPowerService installs itself on construction and, on
 * destruction, uninstalls itself only if it is still the one in place.
 */
#include "PowerService.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
PowerService* g_override = nullptr;
}

PowerService& PowerService::instance()
{
    static LogindPowerService logind;
    return g_override ? *g_override : logind;
}

void PowerService::setInstance(PowerService* service)
{
    g_override = service;
}

bool LogindPowerService::powerOff()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // The boolean is logind's interactive flag, which lets an authorisation agent ask the user.
    call << true;
    // Blocks for up to 30 seconds; an error reply or a timeout gives false.
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 30000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

RecordingPowerService::RecordingPowerService()
{
    PowerService::setInstance(this);
}

RecordingPowerService::~RecordingPowerService()
{
    if (&PowerService::instance() == this)
        PowerService::setInstance(nullptr);
}

bool RecordingPowerService::powerOff()
{
    ++powerOffCalls;
    return true;
}
