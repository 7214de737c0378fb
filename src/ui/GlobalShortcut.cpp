/*
 * Grabs one key combination on the X root window through Qt's XCB connection and turns matching
 * key presses into activated(). grab() converts the sequence's first combination to a keysym, a
 * key code and an X modifier mask. It then grabs all four Caps/Num Lock variants and undoes them
 * all if any is refused. On success it installs the native event filter. release() reverses both
 * steps and is also called from the destructor.
 */
#include "ui/GlobalShortcut.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace lumaquill {

namespace {

// Lock keys that must not change what the shortcut is: Caps Lock and Num Lock (Mod2 on most maps).
constexpr std::uint16_t kIgnoredLocks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                           XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// X keysyms of the keys a shortcut may use (the values of <X11/keysym.h>, whose macros clash with
// Qt's names): lower-case letters, digits, F1-F12. 0 for any other key.
xcb_keysym_t keysymOf(int key) {
    // Each range is mapped by offset from its first key: Qt::Key_C is Key_A + 2, giving 0x61 + 2.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x61 + xcb_keysym_t(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + xcb_keysym_t(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 0xffbe + xcb_keysym_t(key - Qt::Key_F1);
    return 0;
}

// The first key code whose map holds `symbol`; 0 when none does.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    // Requests the mapping of every key code the server reports. The reply is malloc'd by XCB,
    // hence std::free.
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, xcb_keycode_t(first), std::uint8_t(count)),
            nullptr),
        &std::free);
    if (!mapping) return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    // Key codes are scanned in order and each one across all its levels, so the lowest key code
    // carrying the symbol at any level wins.
    for (int code = 0; code < count; ++code)
        for (int level = 0; level < perCode; ++level)
            if (symbols[code * perCode + level] == symbol) return xcb_keycode_t(first + code);
    return 0;
}

std::uint16_t modifiersOf(Qt::KeyboardModifiers modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & Qt::ControlModifier) mask |= XCB_MOD_MASK_CONTROL;
    // Alt is sent as Mod1 and Meta as Mod4; other Qt modifiers are dropped.
    if (modifiers & Qt::AltModifier) mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::ShiftModifier) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::MetaModifier) mask |= XCB_MOD_MASK_4;
    return mask;
}

QNativeInterface::QX11Application* x11() {
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

}  // namespace

GlobalShortcut::GlobalShortcut(QKeySequence sequence, QObject* parent)
    : QObject(parent), sequence_(std::move(sequence)) {}

GlobalShortcut::~GlobalShortcut() { release(); }

bool GlobalShortcut::grab() {
    if (grabbed_) return true;
    QNativeInterface::QX11Application* native = x11();
    if (!native || !native->connection() || sequence_.isEmpty()) return false;
    // Only the first combination of the sequence is grabbed; any later chords are ignored.
    const QKeyCombination combination = sequence_[0];
    const xcb_keysym_t symbol = keysymOf(combination.key());
    if (symbol == 0) return false;
    xcb_connection_t* connection = native->connection();
    keycode_ = keycodeOf(connection, symbol);
    modifiers_ = modifiersOf(combination.keyboardModifiers());
    // modifiers_ and keycode_ are set even when this fails, but grabbed_ stays false, so release()
    // will not use them.
    if (keycode_ == 0) return false;

    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    bool refused = false;
    for (std::uint16_t locks : kIgnoredLocks) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            connection, 1, root, modifiers_ | locks, keycode_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, cookie), &std::free);
        if (error) refused = true;
    }
    if (refused) {
        // One refused variant undoes all four, so the key is never left grabbed for only some lock
        // states.
        for (std::uint16_t locks : kIgnoredLocks)
            xcb_ungrab_key(connection, keycode_, root, modifiers_ | locks);
        xcb_flush(connection);
        return false;
    }
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
    grabbed_ = true;
    return true;
}

void GlobalShortcut::release() {
    if (!grabbed_) return;
    // The flag is cleared first, so a second call or the destructor after an explicit release does
    // nothing.
    grabbed_ = false;
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    QNativeInterface::QX11Application* native = x11();
    // If the X connection is gone the ungrab is skipped; the filter has already been removed.
    if (!native || !native->connection()) return;
    xcb_connection_t* connection = native->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (std::uint16_t locks : kIgnoredLocks) xcb_ungrab_key(connection, keycode_, root, modifiers_ | locks);
    xcb_flush(connection);
}

bool GlobalShortcut::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!grabbed_ || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The high bit of response_type marks events sent by another client. Masking it off lets those
    // presses match too.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Caps Lock and Num Lock are stripped, so a press matches in any lock state, as grabbed. Every
    // other modifier must equal the grabbed mask exactly.
    const std::uint16_t held = press->state & ~std::uint16_t(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    if (press->detail != keycode_ || held != modifiers_) return false;
    emit activated();
    // Returning true consumes the press so Qt does not handle it further.
    return true;
}

}  // namespace lumaquill
