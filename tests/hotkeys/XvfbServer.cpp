/*
 * Starts a private Xvfb for the hot key tests and runs xdotool against it. The constructor either
 * records a display ":N" or a skip reason; a missing Xvfb or xdotool, or no number from Xvfb,
 * leaves the display empty. The destructor stops the server gently and kills it if it lingers.
 */
#include "XvfbServer.h"

#include <QStandardPaths>

XvfbServer::XvfbServer(const QString& screen)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_skipReason = QStringLiteral("Xvfb is not installed (package xvfb): the X11 hot keys were not tested");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        m_skipReason = QStringLiteral("xdotool is not installed: the X11 hot keys were not tested");
        return;
    }
    // -displayfd: the server takes a free display and writes its number to stdout.
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                          screen, QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    QByteArray out;
    // Reads until a full line arrives, or until Xvfb stays silent for 15 s.
    while (!out.contains('\n') && m_server.waitForReadyRead(15000))
        out += m_server.readAllStandardOutput();
    bool ok = false;
    // E.g. "42\n" is trimmed to 42, and the display becomes ":42".
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        // stderr is read before the kill so that Xvfb's own message goes into the skip reason.
        m_skipReason = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        m_server.kill();
        m_server.waitForFinished();
        return;
    }
    m_display = QStringLiteral(":%1").arg(number);
}

XvfbServer::~XvfbServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        // If Xvfb has not exited 5 s after terminate, it is killed.
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

bool XvfbServer::xdotool(const QStringList& args) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    // False on timeout, on a crash or on a nonzero exit code.
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
