/*
 * Implements desktop-wide hot keys as passive key grabs on the X root window over a separate xcb
 * connection. add() translates a Qt key into keysyms and then keycodes. It grabs each keycode for
 * every combination of Caps Lock and Num Lock, so the keys work whatever the lock state, and keeps
 * the grabs only when all were granted. readEvents(), driven by a socket notifier, strips the lock
 * modifiers from key presses and emits activated() with the matching grab's id. removeAll()
 * releases every stored grab and waits for the server to process the releases.
 */
#include "XcbHotKeys.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// X keysyms of the keys a hot key can use.
constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kKeypadEnter = 0xff8d;
constexpr xcb_keysym_t kDelete = 0xffff;
constexpr xcb_keysym_t kF1 = 0xffbe;
constexpr xcb_keysym_t kNumLock = 0xff7f;

// Maps only function keys, letters, digits, Return, Enter and Delete; any other key gives an empty
// list, and add() then fails. Example: Qt::Key_F3 gives kF1 + 2.
std::vector<xcb_keysym_t> keysymsFor(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return {xcb_keysym_t(kF1 + (key - Qt::Key_F1))};
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return {xcb_keysym_t('a' + (key - Qt::Key_A))};
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return {xcb_keysym_t(key)};   // the main keyboard's digits share their codes with Latin-1
    switch (key) {
    case Qt::Key_Return: return {kReturn, kKeypadEnter};
    case Qt::Key_Enter: return {kKeypadEnter};
    case Qt::Key_Delete: return {kDelete};
    default: return {};
    }
}

// Alt is taken as Mod1 and Meta as Mod4; any other Qt modifier is dropped.
std::uint16_t xcbModifiers(Qt::KeyboardModifiers m)
{
    std::uint16_t mask = 0;
    if (m & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (m & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (m & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (m & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The modifier bit that Num Lock sets on this server (usually Mod2).
std::uint16_t numLockMask(xcb_connection_t* conn, xcb_key_symbols_t* symbols)
{
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, kNumLock);
    std::uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr);
    // Scans modifiers 0 to 7 in order and stops at the first one whose keycodes include a Num Lock
    // keycode; zero codes are empty slots. With no Num Lock key the mask stays 0.
    if (reply && numLock) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int mod = 0; mod < 8 && !mask; ++mod)
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t c = codes[mod * perModifier + i];
                for (xcb_keycode_t* n = numLock; c && *n != XCB_NO_SYMBOL; ++n)
                    if (*n == c)
                        mask = std::uint16_t(1u << mod);
            }
    }
    std::free(reply);
    std::free(numLock);
    return mask;
}

} // namespace

XcbHotKeys::XcbHotKeys(const QString& display, QObject* parent)
{
    setParent(parent);
    const QByteArray name = display.toLocal8Bit();
    int screenNumber = 0;
    // screenNumber receives the default screen named by the display; that screen's root window is
    // where the grabs go.
    xcb_connection_t* conn = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // Walks to the default screen; a number past the last screen leaves the object unconnected.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return;
    }
    m_conn = conn;
    m_root = it.data->root;
    m_symbols = xcb_key_symbols_alloc(m_conn);
    m_numLockMask = numLockMask(m_conn, m_symbols);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbHotKeys::readEvents);
}

XcbHotKeys::~XcbHotKeys()
{
    if (!m_conn)
        return;
    removeAll();
    delete m_notifier;
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_conn);
}

std::vector<std::uint16_t> XcbHotKeys::lockVariants() const
{
    // Four variants when Num Lock has its own modifier bit, otherwise two. Example: Mod2 as Num
    // Lock gives 0, Lock, Mod2 and Mod2|Lock.
    std::vector<std::uint16_t> v{0, XCB_MOD_MASK_LOCK};
    if (m_numLockMask && m_numLockMask != XCB_MOD_MASK_LOCK)
        v.insert(v.end(), {m_numLockMask, std::uint16_t(m_numLockMask | XCB_MOD_MASK_LOCK)});
    return v;
}

bool XcbHotKeys::add(int id, int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_conn)
        return false;
    const std::uint16_t mods = xcbModifiers(modifiers);
    std::vector<Grab> wanted;
    for (xcb_keysym_t sym : keysymsFor(key)) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, sym);
        // Several keycodes can carry one keysym, and Return's two keysyms may share codes; each
        // distinct keycode is grabbed once.
        for (xcb_keycode_t* c = codes; c && *c != XCB_NO_SYMBOL; ++c)
            if (std::none_of(wanted.begin(), wanted.end(), [&](const Grab& g) { return g.keycode == *c; }))
                wanted.push_back({id, *c, mods});
        std::free(codes);
    }
    if (wanted.empty())
        return false;

    // Every variant is asked for; a refusal of any (BadAccess: another client
    // holds it) gives back what was granted and leaves the key to the other program.
    struct Request { Grab grab; std::uint16_t locks; xcb_void_cookie_t cookie; };
    std::vector<Request> requests;
    for (const Grab& g : wanted)
        for (std::uint16_t locks : lockVariants())
            requests.push_back({g, locks, xcb_grab_key_checked(m_conn, 0, m_root, std::uint16_t(g.modifiers | locks),
                                                               g.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    bool refused = false;
    std::vector<Request> granted;
    for (const Request& r : requests) {
        if (xcb_generic_error_t* e = xcb_request_check(m_conn, r.cookie)) {
            refused = true;
            std::free(e);
        } else {
            granted.push_back(r);
        }
    }
    if (refused) {
        for (const Request& r : granted)
            xcb_ungrab_key(m_conn, r.grab.keycode, m_root, std::uint16_t(r.grab.modifiers | r.locks));
        xcb_flush(m_conn);
    } else {
        // Only keys whose grabs were all granted are stored, so removeAll() releases what this
        // object holds.
        m_grabs.insert(m_grabs.end(), wanted.begin(), wanted.end());
    }
    // Waiting for the replies may have queued events the notifier will not report.
    QMetaObject::invokeMethod(this, &XcbHotKeys::readEvents, Qt::QueuedConnection);
    return !refused;
}

void XcbHotKeys::ungrab(const Grab& g)
{
    // Releases all lock variants of one stored grab; removeAll() follows this with its round trip.
    for (std::uint16_t locks : lockVariants())
        xcb_ungrab_key(m_conn, g.keycode, m_root, std::uint16_t(g.modifiers | locks));
}

void XcbHotKeys::removeAll()
{
    if (!m_conn)
        return;
    for (const Grab& g : m_grabs)
        ungrab(g);
    m_grabs.clear();
    // A round trip: once it returns, the server has given the keys back.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

void XcbHotKeys::readEvents()
{
    if (!m_conn)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
        int id = 0;
        // Key releases and every other event are read and dropped.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const std::uint16_t locks = XCB_MOD_MASK_LOCK | m_numLockMask;
            const std::uint16_t keyMods = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
            // Lock bits are cleared so that a press matches the grab stored without them; when
            // several grabs match, the last one's id wins.
            const std::uint16_t state = press->state & keyMods & ~locks;
            for (const Grab& g : m_grabs)
                if (g.keycode == press->detail && g.modifiers == state)
                    id = g.id;
        }
        std::free(event);
        if (id) {
            // A hot key may end the window that owns these grabs.
            const QPointer<XcbHotKeys> alive(this);
            emit activated(id);
            // A slot deleted this object, so nothing more of it may be touched.
            if (!alive)
                return;
        }
    }
    // Once the connection has failed, the notifier is switched off so it stops firing on the dead
    // socket.
    if (xcb_connection_has_error(m_conn))
        m_notifier->setEnabled(false);   // the X server went away
}
