#pragma once

#include "GlobalHotKeys.h"

#include <cstdint>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

// Global hot keys on X11: passive key grabs on the root window through a
// connection of their own, each combination also grabbed with Num Lock and
// Caps Lock on so that the lock keys do not matter. A combination must match
// exactly: a grab of Ctrl+S does not take Ctrl+Shift+S.
class XcbHotKeys : public GlobalHotKeys {
    Q_OBJECT
public:
    // Connects to the display ("" for $DISPLAY).
    explicit XcbHotKeys(const QString& display = {}, QObject* parent = nullptr);
    ~XcbHotKeys() override;

    bool isConnected() const { return m_conn != nullptr; }
    bool add(int id, int key, Qt::KeyboardModifiers modifiers) override;
    void removeAll() override;
    QString kind() const override { return QStringLiteral("x11"); }

private:
    struct Grab {
        int id;
        std::uint8_t keycode;
        std::uint16_t modifiers;   // without the lock modifiers
    };

    void readEvents();
    void ungrab(const Grab& g);
    std::vector<std::uint16_t> lockVariants() const;

    xcb_connection_t* m_conn = nullptr;
    std::uint32_t m_root = 0;
    _XCBKeySymbols* m_symbols = nullptr;
    std::uint16_t m_numLockMask = 0;
    std::vector<Grab> m_grabs;
    QSocketNotifier* m_notifier = nullptr;
};
