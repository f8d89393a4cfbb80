#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Starting outside programs and opening documents or links.
class Shell {
public:
    virtual ~Shell() = default;
    // Starts a program found on PATH or by full path; false when it cannot be started.
    virtual bool startProgram(const QString& program, const QStringList& args = {}) = 0;
    // Opens a document or link with the desktop's default application.
    virtual bool openDocument(const QString& pathOrUrl) = 0;

    // The process-wide shell; tests install a RecordingShell.
    static Shell& instance();
    static void setInstance(Shell* shell);   // nullptr restores the real one
};

class DesktopShell : public Shell {
public:
    bool startProgram(const QString& program, const QStringList& args) override;
    bool openDocument(const QString& pathOrUrl) override;
};

// Records every request; succeeds unless told otherwise.
class RecordingShell : public Shell {
public:
    struct Call { QString program; QStringList args; bool document = false; };
    std::vector<Call> calls;
    bool succeed = true;
    bool startProgram(const QString& program, const QStringList& args) override;
    bool openDocument(const QString& pathOrUrl) override;
};
