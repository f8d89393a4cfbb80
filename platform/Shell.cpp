/*
 * Routes requests to start programs or open documents through one replaceable process-wide Shell.
 * instance() returns a DesktopShell that lives for the whole run, unless setInstance has installed
 * another object. A RecordingShell, for example, only appends each request to its calls vector and
 * answers with its succeed flag. DesktopShell checks the program or file before launching it
 * detached, so false means nothing was started.
 */
#include "Shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
// Not owned here: an installed shell must stay alive for as long as it is installed.
Shell* g_override = nullptr;
}

Shell& Shell::instance()
{
    static DesktopShell desktop;
    return g_override ? *g_override : desktop;
}

void Shell::setInstance(Shell* shell)
{
    g_override = shell;
}

bool DesktopShell::startProgram(const QString& program, const QStringList& args)
{
    QString path = program;
    // A name without a slash is looked up on PATH. A name with a slash must be an existing
    // executable file. Either way, a missing program gives false instead of a detached process
    // that fails later.
    if (!program.contains('/')) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return false;
    } else {
        const QFileInfo fi(program);
        if (!fi.isFile() || !fi.isExecutable())
            return false;
    }
    return QProcess::startDetached(path, args);
}

bool DesktopShell::openDocument(const QString& pathOrUrl)
{
    QString target = pathOrUrl;
    // Only plain paths are checked and made absolute; URLs with a scheme and mailto: links go to
    // xdg-open unchanged.
    if (!pathOrUrl.contains(QLatin1String("://")) && !pathOrUrl.startsWith(QLatin1String("mailto:"))) {
        const QFileInfo fi(pathOrUrl);
        if (!fi.exists())
            return false;
        target = fi.absoluteFilePath();   // never taken for an option of the opener
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    return QProcess::startDetached(opener, {target});
}

bool RecordingShell::startProgram(const QString& program, const QStringList& args)
{
    calls.push_back({program, args, false});
    return succeed;
}

bool RecordingShell::openDocument(const QString& pathOrUrl)
{
    calls.push_back({pathOrUrl, {}, true});
    return succeed;
}
