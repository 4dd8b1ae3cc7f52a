/*
 * Types on a Wayland desktop by sending the virtual-keyboard protocol's requests through
 * libwayland's generic proxy calls, with the interface tables written by hand. plugIn finds the
 * seat and the manager among the registry's globals, creates the keyboard and uploads a keymap
 * before a key can be sent. After that, keysym turns letters and modifiers into input codes for
 * key, and reports the modifier state itself. Both wait for a roundtrip, so the compositor has
 * handled the request when they return.
 */
#include "WaylandKeyboard.h"

#include <wayland-client.h>

#include <QByteArray>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The protocol's two interfaces, as its description lists them (requests only; it has no events).
const wl_interface *noTypes[4] = {};
// A request's place in this array is its opcode, so the order must agree with the enum below. In
// the signatures u is an unsigned integer and h a file descriptor; noTypes has four entries
// because the longest signature has four arguments.
const wl_message keyboardRequests[] = {
    {"keymap", "uhu", noTypes},
    {"key", "uuu", noTypes},
    {"modifiers", "uuuu", noTypes},
    {"destroy", "", noTypes},
};
const wl_interface keyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4, keyboardRequests, 0, nullptr};
// One entry for each argument of "on": the seat object, then the new keyboard.
const wl_interface *createTypes[] = {&wl_seat_interface, &keyboardInterface};
const wl_message managerRequests[] = {{"create_virtual_keyboard", "on", createTypes}};
const wl_interface managerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1, managerRequests, 0, nullptr};
enum : uint32_t { keymapRequest = 0, keyRequest = 1, modifiersRequest = 2, destroyRequest = 3 };

// The desktop compiles the keymap with its own layout files.
constexpr char keymap[] = "xkb_keymap {\n"
                          "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
                          "  xkb_types { include \"complete\" };\n"
                          "  xkb_compat { include \"complete\" };\n"
                          "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
                          "};\n";

struct Modifier
{
    int keysym;
    unsigned code;
    unsigned mask; // the real modifier it sets: Shift, Control, Mod1
};
// The left and right keys of a pair have their own codes but set the same mask.
constexpr Modifier modifiers[] = {
    {0xffe1, 42, 1u << 0}, {0xffe2, 54, 1u << 0}, {0xffe3, 29, 1u << 2},
    {0xffe4, 97, 1u << 2}, {0xffe9, 56, 1u << 3}, {0xffea, 100, 1u << 3},
};
// Linux input codes of the letters a to z on a US keyboard.
constexpr unsigned letterCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct Globals
{
    wl_proxy *seat = nullptr;
    wl_proxy *manager = nullptr;
};

// Called for each global during plugIn's first roundtrip. The first seat wins if there are
// several.
void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    if (!std::strcmp(interface, wl_seat_interface.name) && !globals->seat)
        globals->seat = static_cast<wl_proxy *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!std::strcmp(interface, managerInterface.name))
        globals->manager = static_cast<wl_proxy *>(wl_registry_bind(registry, name, &managerInterface, 1));
}
void globalRemove(void *, wl_registry *, uint32_t) {}

} // namespace

std::unique_ptr<WaylandKeyboard> WaylandKeyboard::plugIn(QString &problem)
{
    std::unique_ptr<WaylandKeyboard> keyboard(new WaylandKeyboard);
    keyboard->m_display = wl_display_connect(nullptr);
    if (!keyboard->m_display) {
        problem = QStringLiteral("no Wayland display");
        return nullptr;
    }
    Globals globals;
    static const wl_registry_listener listener{&global, &globalRemove};
    wl_registry *registry = wl_display_get_registry(keyboard->m_display);
    wl_registry_add_listener(registry, &listener, &globals);
    wl_display_roundtrip(keyboard->m_display);
    wl_registry_destroy(registry);
    // Stored before the check, so that the destructor releases whichever of the two was bound when
    // the other is absent.
    keyboard->m_seat = globals.seat;
    keyboard->m_manager = globals.manager;
    if (!globals.seat || !globals.manager) {
        problem = QStringLiteral("the compositor offers no virtual keyboards");
        return nullptr;
    }
    // Opcode 0 is create_virtual_keyboard; the final null holds the place of the new object's id.
    keyboard->m_keyboard =
        wl_proxy_marshal_flags(globals.manager, 0, &keyboardInterface, 1, 0, globals.seat, nullptr);
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    // sizeof counts the closing null byte, which belongs to the keymap in this format.
    if (fd < 0 || ::write(fd, keymap, sizeof keymap) != qsizetype(sizeof keymap)) {
        problem = QStringLiteral("cannot write the keymap");
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    // libwayland duplicates the descriptor while marshalling, so this one can be closed straight
    // away.
    wl_proxy_marshal_flags(keyboard->m_keyboard, keymapRequest, nullptr, 1, 0, uint32_t(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1),
                           fd, uint32_t(sizeof keymap));
    ::close(fd);
    if (wl_display_roundtrip(keyboard->m_display) < 0) {
        problem = QStringLiteral("the compositor refused the keyboard");
        return nullptr;
    }
    return keyboard;
}

// Also runs on a half-built keyboard when plugIn gives up, hence the null checks. The proxies
// belong to the display and must go before it.
WaylandKeyboard::~WaylandKeyboard()
{
    if (m_keyboard)
        wl_proxy_marshal_flags(m_keyboard, destroyRequest, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (m_manager)
        wl_proxy_destroy(m_manager);
    if (m_seat)
        wl_proxy_destroy(m_seat);
    if (m_display)
        wl_display_disconnect(m_display);
}

bool WaylandKeyboard::keysym(int keysym, bool down)
{
    for (const Modifier &modifier : modifiers) {
        if (modifier.keysym != keysym)
            continue;
        key(modifier.code, down);
        // Left Shift down turns 0 into 1, and Control after it gives 5; releasing Shift leaves 4.
        // The compositor takes the state from the request below, not from the key event.
        m_modifiers = down ? m_modifiers | modifier.mask : m_modifiers & ~modifier.mask;
        wl_proxy_marshal_flags(m_keyboard, modifiersRequest, nullptr, 1, 0, m_modifiers, 0u, 0u, 0u);
        wl_display_roundtrip(m_display);
        return true;
    }
    // Only small letters have a key here: 'c' is index 2, code 46, while 'C' gives false and has
    // to be typed as Shift and 'c'.
    if (keysym < 'a' || keysym > 'z')
        return false;
    key(letterCodes[keysym - 'a'], down);
    return true;
}

void WaylandKeyboard::key(unsigned code, bool down)
{
    // The time stamp is a plain counter, so events are ordered but carry no real time.
    wl_proxy_marshal_flags(m_keyboard, keyRequest, nullptr, 1, 0, ++m_time, code,
                           uint32_t(down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED));
    wl_display_roundtrip(m_display);
}
