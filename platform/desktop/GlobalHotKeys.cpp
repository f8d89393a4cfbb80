/*
 * Picks the hot-key backend and implements the fallback one. create() tries X server key grabs
 * only when desktop-wide keys are asked for on the xcb platform and the connection succeeds.
 * Otherwise it returns ShortcutHotKeys, which registers QShortcut objects on the given window and
 * turns their activation into the shared activated(id) signal.
 */
#include "GlobalHotKeys.h"

#include "XcbHotKeys.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::create(QObject* window, bool desktopWide)
{
    if (desktopWide && QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto grabs = std::make_unique<XcbHotKeys>();
        if (grabs->isConnected())
            return grabs;
    }
    return std::make_unique<ShortcutHotKeys>(window);
}

ShortcutHotKeys::ShortcutHotKeys(QObject* window) : m_window(window) {}

ShortcutHotKeys::~ShortcutHotKeys()
{
    removeAll();
}

bool ShortcutHotKeys::add(int id, int key, Qt::KeyboardModifiers modifiers)
{
    QList<int> keys{key};
    // Return also registers a second shortcut for the same id.
    if (key == Qt::Key_Return)
        keys << Qt::Key_Enter;   // the keypad's Enter too
    for (int k : keys) {
        auto* s = new QShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(k))), m_window);
        s->setContext(Qt::ApplicationShortcut);
        connect(s, &QShortcut::activated, this, [this, id] { emit activated(id); });
        m_shortcuts.push_back(s);
    }
    return true;
}

void ShortcutHotKeys::removeAll()
{
    for (const QPointer<QShortcut>& s : m_shortcuts)
        delete s.data();
    m_shortcuts.clear();
}
