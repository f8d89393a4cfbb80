#pragma once

#include "support/TestDatabase.h"

#include <memory>

class AppHost;
class TDM;
class TMainForm;
class TestHost;
class ScriptedUiServices;

// The running program on a real database, for window tests: the data module
// on a fresh database holding the delivered tables, scripted message boxes and
// choosers, and (optionally) the main window with an operator set. AppDir is
// the database's temporary directory, so Option.ini and ParaQry.ini land there.
class AppFixture {
public:
    explicit AppFixture(Backend backend = Backend::Sqlite, bool withMainWindow = true,
                        const QString& operatorName = QStringLiteral("admin"));
    ~AppFixture();

    bool isOpen() const { return m_db.isOpen(); }
    QString skipReason() const { return m_db.skipReason(); }

    TestDatabase& db() { return m_db; }
    TDM& dm() { return *m_dm; }
    ScriptedUiServices& script() { return *m_script; }
    TMainForm* mainForm() { return m_form.get(); }
    // The main window, or a stand-in host when the fixture has none.
    AppHost& host();
    // A new main window in place of the first, reading the settings files again.
    void reopenMainForm();
    QString appDir() const { return m_db.directory(); }

    // Number of rows of the operation log with this operation type.
    int logRows(const QString& operationType);

private:
    TestDatabase m_db;
    std::unique_ptr<ScriptedUiServices> m_script;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<TestHost> m_testHost;
};

// Opens the fixture for the current data row or skips with a visible reason.
#define OPEN_APP_FIXTURE(var, backendValue)                                                     \
    AppFixture var(static_cast<Backend>(backendValue));                                          \
    if (!var.isOpen())                                                                          \
        QSKIP(qPrintable(var.skipReason()))
