#pragma once

#include <QString>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// Another program on the X server: a window of its own that can take the
// keyboard focus, and key grabs of its own.
class OtherXClient {
public:
    explicit OtherXClient(const QString& display)
    {
        const QByteArray name = display.toLocal8Bit();
        m_conn = xcb_connect(name.constData(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_root = screen->root;
        m_symbols = xcb_key_symbols_alloc(m_conn);
    }
    ~OtherXClient()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_conn);
    }

    // Maps a window, gives it the keyboard focus and listens to its keys.
    bool takeFocus()
    {
        m_window = xcb_generate_id(m_conn);
        const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(m_conn, m_window);
        xcb_flush(m_conn);
        bool mapped = false;
        while (!mapped) {
            xcb_generic_event_t* e = xcb_wait_for_event(m_conn);
            if (!e)
                return false;
            mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
            free(e);
        }
        xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr);
        const bool ok = focus && focus->focus == m_window;
        free(focus);
        return ok;
    }

    // Key presses its window received so far.
    int keyPresses()
    {
        free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));   // a round trip: all events are in
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
                ++m_presses;
            free(e);
        }
        return m_presses;
    }

    // Grabs a key without modifiers on the root window; true when granted.
    bool grab(xcb_keysym_t sym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, sym);
        bool ok = codes && *codes != XCB_NO_SYMBOL;
        for (xcb_keycode_t* c = codes; ok && *c != XCB_NO_SYMBOL; ++c) {
            xcb_generic_error_t* error = xcb_request_check(
                m_conn, xcb_grab_key_checked(m_conn, 1, m_root, 0, *c, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            ok = !error;
            free(error);
        }
        free(codes);
        return ok;
    }

private:
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
    int m_presses = 0;
};
