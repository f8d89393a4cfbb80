/*
 * Builds an Option.ini for a lane console under test. The map pairs_ holds one socat
 * pseudo-terminal pair per lane, and WriteOptionIni maps each lane's port key either to that
 * pair's link side or to a path that does not exist. AddPair must come before WriteOptionIni,
 * because only pairs already in the map are written. SetExtensionFlag later rewrites only the
 * extension key, and RecordCount counts stored loading rows through the application's own
 * connection.
 */
#include "ConsoleRig.h"

#include "app/TDM.h"
#include "db/Query.h"
#include "fuelmon/console/PortMapping.h"
#include "fuelmon/link/ExtensionFlag.h"
#include "fuelmon/link/PortNames.h"
#include "platform/IniFile.h"
#include "platform/ui/ScriptedUiServices.h"

#include <QFile>

ConsoleRig::ConsoleRig(AppFixture& app)
    : app_(app)
{
    app_.script().messages.clear();
}

PtyPair& ConsoleRig::AddPair(int lane)
{
    // The devices are appDir/laneN and appDir/laneN-meter. A second call for the same lane
    // replaces the map entry, and the replaced PtyPair's destructor stops its socat.
    auto pair = std::make_unique<PtyPair>(app_.appDir(), QStringLiteral("lane%1").arg(lane));
    if (!pair->Start())
        qFatal("socat did not make the pseudo-terminals of lane %d", lane);
    return *(pairs_[lane] = std::move(pair));
}

QString ConsoleRig::OptionIniPath() const
{
    return app_.appDir() + QStringLiteral("/Option.ini");
}

void ConsoleRig::WriteOptionIni(const QString& extensionFlag, const QByteArray& extra)
{
    {
        QFile f(OptionIniPath());
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write Option.ini");
        f.write(extra);
    }
    IniFile ini(OptionIniPath());
    for (int n = 1; n <= fuelmon::LaneCount; ++n) {
        const QString key = fuelmon::PlainPortName(fuelmon::CommName(n));
        const auto pair = pairs_.find(n);
        // A lane with no pair gets appDir/missing-<key>, so opening its port fails rather than
        // reaching a real device.
        ini.writeString(fuelmon::PortSection, key,
                        pair != pairs_.end() ? pair->second->LinkSide() : app_.appDir() + QStringLiteral("/missing-") + key);
    }
    // A null flag writes no key, while an empty string writes an empty value.
    if (!extensionFlag.isNull())
        ini.writeString(fuelmon::ExtensionSection, fuelmon::ExtensionKey, extensionFlag);
    if (!ini.flush())
        qFatal("cannot write Option.ini");
}

void ConsoleRig::SetExtensionFlag(const QString& value)
{
    IniFile ini(OptionIniPath());
    ini.writeString(fuelmon::ExtensionSection, fuelmon::ExtensionKey, value);
    if (!ini.flush())
        qFatal("cannot write Option.ini");
}

int ConsoleRig::RecordCount()
{
    Query q(app_.dm().connectionName());
    q.setSql(QStringLiteral("select count(*) from Bd_付油记录"));
    q.open();
    // count(*) returns a single row, and column 0 holds the count.
    return q.value(0).toInt();
}
