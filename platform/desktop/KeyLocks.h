#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

// The lock keys of the desktop's keyboard, whichever program has the focus:
// whether Caps Lock and Num Lock are on.
class KeyLocks : public QObject {
    Q_OBJECT
public:
    struct State {
        bool known = false;   // false where the state cannot be read
        bool capsLock = false;
        bool numLock = false;
    };

    using QObject::QObject;
    virtual State state() const = 0;

    // The keyboard's lock lights through XKB when the program runs on X11;
    // elsewhere a state that is never known.
    static std::unique_ptr<KeyLocks> create();

signals:
    // A lock key changed (reported where the keyboard tells of it).
    void changed();
};

// The XKB indicators "Caps Lock" and "Num Lock" through a connection of its own.
class XkbKeyLocks : public KeyLocks {
    Q_OBJECT
public:
    // Connects to the display ("" for $DISPLAY).
    explicit XkbKeyLocks(const QString& display = {});
    ~XkbKeyLocks() override;

    bool isConnected() const { return m_conn != nullptr; }
    State state() const override;

private:
    void readEvents();

    xcb_connection_t* m_conn = nullptr;
    std::uint32_t m_capsAtom = 0;
    std::uint32_t m_numAtom = 0;
    std::uint8_t m_eventBase = 0;
    QSocketNotifier* m_notifier = nullptr;
};

// Where no keyboard state can be read.
class UnknownKeyLocks : public KeyLocks {
    Q_OBJECT
public:
    State state() const override { return {}; }
};
