/*
 * Translates SDL key codes into key names or UTF-8 text, without keeping any state. The SDL shell
 * asks named_key first and falls back to keycode_text only when there is no name and no text event
 * supplies the character.
 */
#include "sdl_keys.h"

#include <SDL2/SDL_keycode.h>

namespace platform::shell::sdl {

// The returned views point at string literals, so they stay valid for the life of the program.
// Left, right and keypad variants share one name, which means the caller cannot tell them apart
// from the result.
std::optional<std::string_view> named_key(std::int32_t keycode)
{
    switch (keycode) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        return "Enter";
    case SDLK_ESCAPE:
        return "Escape";
    case SDLK_BACKSPACE:
        return "Backspace";
    case SDLK_TAB:
    case SDLK_KP_TAB:
        return "Tab";
    case SDLK_DELETE:
        return "Delete";
    case SDLK_INSERT:
        return "Insert";
    case SDLK_HOME:
        return "Home";
    case SDLK_END:
        return "End";
    case SDLK_PAGEUP:
        return "PageUp";
    case SDLK_PAGEDOWN:
        return "PageDown";
    case SDLK_LEFT:
        return "ArrowLeft";
    case SDLK_RIGHT:
        return "ArrowRight";
    case SDLK_UP:
        return "ArrowUp";
    case SDLK_DOWN:
        return "ArrowDown";
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return "Shift";
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return "Control";
    case SDLK_LALT:
    case SDLK_RALT:
        return "Alt";
    case SDLK_LGUI:
    case SDLK_RGUI:
        return "Meta";
    case SDLK_MODE:
        return "AltGraph";
    case SDLK_CAPSLOCK:
        return "CapsLock";
    case SDLK_NUMLOCKCLEAR:
        return "NumLock";
    case SDLK_SCROLLLOCK:
        return "ScrollLock";
    case SDLK_PRINTSCREEN:
        return "PrintScreen";
    case SDLK_PAUSE:
        return "Pause";
    case SDLK_APPLICATION:
    case SDLK_MENU:
        return "ContextMenu";
    case SDLK_CLEAR:
    case SDLK_KP_CLEAR:
        return "Clear";
    case SDLK_CANCEL:
        return "Cancel";
    case SDLK_HELP:
        return "Help";
    case SDLK_EXECUTE:
        return "Execute";
    case SDLK_SELECT:
        return "Select";
    case SDLK_UNDO:
        return "Undo";
    case SDLK_AGAIN:
        return "Again";
    case SDLK_CUT:
        return "Cut";
    case SDLK_COPY:
        return "Copy";
    case SDLK_PASTE:
        return "Paste";
    case SDLK_FIND:
        return "Find";
    case SDLK_POWER:
        return "Power";
    case SDLK_SLEEP:
        return "Standby";
    case SDLK_EJECT:
        return "Eject";
    case SDLK_BRIGHTNESSUP:
        return "BrightnessUp";
    case SDLK_BRIGHTNESSDOWN:
        return "BrightnessDown";
    case SDLK_AUDIONEXT:
        return "MediaTrackNext";
    case SDLK_AUDIOPREV:
        return "MediaTrackPrevious";
    case SDLK_AUDIOSTOP:
        return "MediaStop";
    case SDLK_AUDIOPLAY:
        return "MediaPlayPause";
    case SDLK_AUDIOMUTE:
    case SDLK_MUTE:
        return "AudioVolumeMute";
    case SDLK_VOLUMEUP:
        return "AudioVolumeUp";
    case SDLK_VOLUMEDOWN:
        return "AudioVolumeDown";
    case SDLK_MAIL:
        return "LaunchMail";
    case SDLK_CALCULATOR:
        return "LaunchCalculator";
    case SDLK_AC_SEARCH:
        return "BrowserSearch";
    case SDLK_AC_HOME:
        return "BrowserHome";
    case SDLK_AC_BACK:
        return "BrowserBack";
    case SDLK_AC_FORWARD:
        return "BrowserForward";
    case SDLK_AC_STOP:
        return "BrowserStop";
    case SDLK_AC_REFRESH:
        return "BrowserRefresh";
    case SDLK_AC_BOOKMARKS:
        return "BrowserFavorites";
    default:
        break;
    }
    // SDL numbers F1 to F12 consecutively, so the offset indexes the table: SDLK_F5 - SDLK_F1 is
    // 4, which gives "F5".
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
        static constexpr std::string_view names[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                     "F7", "F8", "F9", "F10", "F11", "F12"};
        return names[keycode - SDLK_F1];
    }
    // A separate range, because SDL's codes for F13 onwards do not follow F12; other keys such as
    // Print Screen lie between.
    if (keycode >= SDLK_F13 && keycode <= SDLK_F24) {
        static constexpr std::string_view names[] = {"F13", "F14", "F15", "F16", "F17", "F18",
                                                     "F19", "F20", "F21", "F22", "F23", "F24"};
        return names[keycode - SDLK_F13];
    }
    // Letters and digits end here, as does any unlisted code. A keypad digit such as SDLK_KP_1 has
    // no name here and, carrying the scancode bit, no text from keycode_text either.
    return std::nullopt;
}

std::string keycode_text(std::int32_t keycode, bool shift)
{
    // Codes with the scancode bit are keys without a character; below space and DEL are control codes.
    if (keycode & SDLK_SCANCODE_MASK || keycode < 0x20 || keycode == 0x7f || keycode > 0x10ffff ||
        (keycode >= 0xd800 && keycode <= 0xdfff))
        return {};
    // The check above has rejected negatives, surrogates (which UTF-8 cannot encode) and values
    // past the last code point, so the conversion keeps the value and four bytes always suffice.
    auto c = std::uint32_t(keycode);
    // Only a to z change: 'a' (0x61) becomes 'A' (0x41), while '1' stays '1' because its shifted
    // character depends on the keyboard layout.
    if (shift && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    std::string text;
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        // Two bytes, five bits then six: U+00E9 gives C3 A9.
        text += char(0xc0 | (c >> 6));
        text += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        // Three bytes, four bits then six and six: U+20AC gives E2 82 AC.
        text += char(0xe0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3f));
        text += char(0x80 | (c & 0x3f));
    } else {
        // Four bytes, three bits then three groups of six: U+1F600 gives F0 9F 98 80.
        text += char(0xf0 | (c >> 18));
        text += char(0x80 | ((c >> 12) & 0x3f));
        text += char(0x80 | ((c >> 6) & 0x3f));
        text += char(0x80 | (c & 0x3f));
    }
    return text;
}

}  // namespace platform::shell::sdl
