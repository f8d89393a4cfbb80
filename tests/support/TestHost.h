#pragma once

#include "app/host/AppHost.h"

#include <QMdiArea>
#include <QSet>
#include <memory>

// A host for windows tested without the main window: every command shown
// unless hidden, no menu groups, editors open in a window of its own.
class TestHost : public AppHost {
public:
    explicit TestHost(TDM& dm) : m_dm(dm) {}

    TDM& database() override { return m_dm; }
    EditorSession& session() override { return m_session; }
    const WindowLook& look() const override { return m_look; }
    QWidget* hostWindow() override { return nullptr; }
    QMdiArea* editorArea() override
    {
        if (!m_area)
            m_area = std::make_unique<QMdiArea>();
        return m_area.get();
    }
    bool commandShown(const QString& objectName) const override { return !m_hidden.contains(objectName); }
    void setCommandShown(const QString& objectName, bool shown) override
    {
        if (shown)
            m_hidden.remove(objectName);
        else
            m_hidden.insert(objectName);
    }
    QStringList menuGroupCaptions() const override { return {}; }
    void setMenuGroupShown(const QString&, bool) override {}
    void setOperator(const QString& name) override { m_session.OperatorName = name; }
    void endProgram() override { ended = true; }

    bool ended = false;   // endProgram was asked for

    WindowLook& lookToChange() { return m_look; }

private:
    TDM& m_dm;
    EditorSession m_session;
    WindowLook m_look;
    QSet<QString> m_hidden;
    std::unique_ptr<QMdiArea> m_area;
};
