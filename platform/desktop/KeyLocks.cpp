/*
 * Reads the Caps Lock and Num Lock state of the X keyboard through a separate xcb connection with
 * the XKB extension. create() falls back to UnknownKeyLocks when not on the xcb platform or when
 * connecting fails. The constructor subscribes to XKB indicator-state notices, and a socket
 * notifier drains the connection in readEvents(), which emits changed() at most once per batch.
 * state() queries the server afresh on each call instead of caching.
 */
#include "KeyLocks.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
// xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

// only_if_exists is 1, so the atom is never created: a name the server does not know gives 0, as
// does a failed request.
std::uint32_t internAtom(xcb_connection_t* conn, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, std::uint16_t(std::strlen(name)), name), nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// -1: the keymap has no such indicator.
int indicatorOn(xcb_connection_t* conn, std::uint32_t atom)
{
    if (!atom)
        return -1;
    // Asks for the named indicator on the core keyboard's default LED class; found is false when
    // the keymap has no indicator of that name.
    xcb_xkb_get_named_indicator_reply_t* reply = xcb_xkb_get_named_indicator_reply(
        conn,
        xcb_xkb_get_named_indicator(conn, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                    XCB_XKB_ID_DFLT_XI_ID, atom),
        nullptr);
    // Example: found and lit gives 1, found and dark gives 0, a failed request or a missing
    // indicator gives -1.
    const int on = reply && reply->found ? (reply->on ? 1 : 0) : -1;
    std::free(reply);
    return on;
}

} // namespace

std::unique_ptr<KeyLocks> KeyLocks::create()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto xkb = std::make_unique<XkbKeyLocks>();
        if (xkb->isConnected())
            return xkb;
    }
    return std::make_unique<UnknownKeyLocks>();
}

XkbKeyLocks::XkbKeyLocks(const QString& display)
{
    const QByteArray name = display.toLocal8Bit();
    // An empty name lets xcb use $DISPLAY; xcb_connect returns a connection object even on
    // failure, and that object still has to be disconnected.
    xcb_connection_t* conn = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return;
    }
    xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
        conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = use && use->supported;
    std::free(use);
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn, &xcb_xkb_id);
    // Without XKB the object stays unconnected, and isConnected() reports false.
    if (!supported || !extension || !extension->present) {
        xcb_disconnect(conn);
        return;
    }
    // m_conn is set only after every check has passed; state(), the destructor and isConnected()
    // treat it as the marker of a usable connection.
    m_conn = conn;
    m_eventBase = extension->first_event;
    m_capsAtom = internAtom(m_conn, "Caps Lock");
    m_numAtom = internAtom(m_conn, "Num Lock");
    // The lights change with the locks: their notice is all that is needed.
    xcb_xkb_select_events(m_conn, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY, 0,
                          XCB_XKB_EVENT_TYPE_INDICATOR_STATE_NOTIFY, 0, 0, nullptr);
    // Flushes so that the event selection reaches the server before any notice is awaited.
    xcb_flush(m_conn);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_conn), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XkbKeyLocks::readEvents);
}

XkbKeyLocks::~XkbKeyLocks()
{
    if (!m_conn)
        return;
    // The notifier goes before the connection, so it never watches a closed descriptor.
    delete m_notifier;
    xcb_disconnect(m_conn);
}

KeyLocks::State XkbKeyLocks::state() const
{
    State s;
    if (!m_conn)
        return s;
    const int caps = indicatorOn(m_conn, m_capsAtom);
    const int num = indicatorOn(m_conn, m_numAtom);
    // With either light missing, the XKB state is read instead. Caps Lock comes from the locked
    // Lock modifier when its light is missing. Num Lock counts as on only when its light was found
    // lit.
    if (caps < 0 || num < 0) {
        // A keymap without the two lights: the Caps Lock modifier at least.
        xcb_xkb_get_state_reply_t* st =
            xcb_xkb_get_state_reply(m_conn, xcb_xkb_get_state(m_conn, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        if (!st)
            return s;
        s.known = true;
        s.capsLock = caps < 0 ? (st->lockedMods & XCB_MOD_MASK_LOCK) != 0 : caps == 1;
        s.numLock = num == 1;
        std::free(st);
        return s;
    }
    s.known = true;
    s.capsLock = caps == 1;
    s.numLock = num == 1;
    return s;
}

void XkbKeyLocks::readEvents()
{
    bool changedState = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
        // XKB delivers all its events under one core code, the extension's first event; the masked
        // high bit marks events sent by another client.
        if (m_eventBase && (event->response_type & 0x7f) == m_eventBase)
            changedState = true;   // an XKB event: the ones selected are the lights' notices
        std::free(event);
    }
    // One changed() for the whole batch, however many notices arrived.
    if (changedState)
        emit changed();
}
