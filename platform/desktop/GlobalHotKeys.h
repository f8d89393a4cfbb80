#pragma once

#include <QObject>
#include <QString>
#include <QPointer>
#include <memory>
#include <vector>

class QShortcut;

// Key combinations that reach the program whichever window has the keyboard.
class GlobalHotKeys : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers the combination under an id (positive). False when another program holds
    // it; the combination then stays with that program.
    virtual bool add(int id, int key, Qt::KeyboardModifiers modifiers) = 0;
    // Gives every registered combination back.
    virtual void removeAll() = 0;
    // "x11" for key grabs on the X server, "shortcut" for the fallback.
    virtual QString kind() const = 0;

    // Desktop-wide: key grabs on the X server when the program runs on X11;
    // elsewhere (offscreen, Wayland), or when not desktop-wide, shortcuts of
    // the application's windows, which work while the program has the focus.
    static std::unique_ptr<GlobalHotKeys> create(QObject* window, bool desktopWide);

signals:
    void activated(int id);
};

// The fallback: application-wide shortcuts, active while one of the program's
// windows is active. The window (a QWidget or QWindow) owns the shortcuts.
class ShortcutHotKeys : public GlobalHotKeys {
    Q_OBJECT
public:
    explicit ShortcutHotKeys(QObject* window);
    ~ShortcutHotKeys() override;
    bool add(int id, int key, Qt::KeyboardModifiers modifiers) override;
    void removeAll() override;
    QString kind() const override { return QStringLiteral("shortcut"); }

private:
    QObject* m_window;
    std::vector<QPointer<QShortcut>> m_shortcuts;
};
