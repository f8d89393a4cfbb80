#pragma once

#include <QProcess>
#include <QString>

// A private X server for a test: Xvfb on a display number it picks itself.
class XvfbServer {
public:
    // A screen of the given size and depth ("1366x768x24").
    explicit XvfbServer(const QString& screen = QStringLiteral("1024x768x24"));
    ~XvfbServer();

    bool isRunning() const { return !m_display.isEmpty(); }
    // ":N", for clients of this server.
    QString display() const { return m_display; }
    // Why there is no server (for QSKIP).
    QString skipReason() const { return m_skipReason; }

    // Runs xdotool against this server ("key", "ctrl+s"); true when it succeeded.
    bool xdotool(const QStringList& args) const;

private:
    QProcess m_server;
    QString m_display;
    QString m_skipReason;
};
