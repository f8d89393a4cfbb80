#pragma once

#include "PtyPair.h"

#include "support/AppFixture.h"

#include <QString>

#include <map>
#include <memory>

class TAAFrm;

// The program on a test database with Option.ini pointing every lane's port at a
// device: lanes given a pseudo-terminal pair reach it, all others a device that does
// not exist (so no test touches a real serial port).
class ConsoleRig
{
public:
    // Forgets what the main window said while it was made (its background picture is
    // not in the test's directory), so tests see only the console's messages.
    explicit ConsoleRig(AppFixture& app);

    // Starts a socat pair for the lane; call before WriteOptionIni.
    PtyPair& AddPair(int lane);
    PtyPair& Pair(int lane) { return *pairs_.at(lane); }

    // Writes the port mapping, the extension flag (none when null) and extra lines.
    void WriteOptionIni(const QString& extensionFlag = QString(), const QByteArray& extra = QByteArray());
    void SetExtensionFlag(const QString& value);
    QString OptionIniPath() const;

    // Rows of the loading records, newest first.
    int RecordCount();

private:
    AppFixture& app_;
    std::map<int, std::unique_ptr<PtyPair>> pairs_;
};
