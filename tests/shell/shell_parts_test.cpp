// The pure pieces of the shells: key names, Xft.dpi scale, icons, event lines.
#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

#include <shell/shell.h>

#include "dpi_scale.h"
#include "sdl_keys.h"

using namespace platform::shell;

// Checks functions that need no window against tables of inputs and results: key codes to names or
// text, a DPI string to a scale, a pixel buffer to an icon, and an event to its printed line. The
// two key functions complement each other in these tables: Return has a name and no text, while
// the letter a has text and no name. The event lines have the format that the window tests match
// in the probe's output.
TEST(ShellSdlKeys, NamedKeysUseW3cKeyValues)
{
    const std::pair<SDL_Keycode, const char*> cases[] = {
        {SDLK_RETURN, "Enter"},   {SDLK_KP_ENTER, "Enter"},    {SDLK_BACKSPACE, "Backspace"},
        {SDLK_TAB, "Tab"},        {SDLK_ESCAPE, "Escape"},     {SDLK_DELETE, "Delete"},
        {SDLK_LEFT, "ArrowLeft"}, {SDLK_RIGHT, "ArrowRight"},  {SDLK_UP, "ArrowUp"},
        {SDLK_DOWN, "ArrowDown"}, {SDLK_HOME, "Home"},         {SDLK_END, "End"},
        {SDLK_PAGEUP, "PageUp"},  {SDLK_PAGEDOWN, "PageDown"}, {SDLK_LSHIFT, "Shift"},
        {SDLK_RCTRL, "Control"},  {SDLK_LALT, "Alt"},          {SDLK_LGUI, "Meta"},
        {SDLK_F1, "F1"},          {SDLK_F12, "F12"},           {SDLK_F13, "F13"},
        {SDLK_F24, "F24"},        {SDLK_CAPSLOCK, "CapsLock"}, {SDLK_APPLICATION, "ContextMenu"},
    };
    for (auto [keycode, name] : cases) EXPECT_EQ(sdl::named_key(keycode), name) << keycode;
    // Keys that type text are no named keys, space included (its key value is " ").
    for (SDL_Keycode keycode :
         std::initializer_list<SDL_Keycode>{SDLK_SPACE, SDLK_a, SDLK_1, 0xe9, SDLK_KP_1, SDLK_UNKNOWN})
        EXPECT_EQ(sdl::named_key(keycode), std::nullopt) << keycode;
}

// Shift changes letters only: a becomes A, but 1 stays 1, since the result does not follow a
// keyboard layout. Code points come out as UTF-8, so 0x20ac gives the three bytes e2 82 ac.
// Control codes, keys without a character and the surrogate 0xd800 give an empty string.
TEST(ShellSdlKeys, KeycodeTextIsTheCharacterShiftedForLetters)
{
    const struct {
        SDL_Keycode keycode;
        bool shift;
        const char* text;
    } cases[] = {
        {SDLK_a, false, "a"},
        {SDLK_a, true, "A"},
        {SDLK_z, true, "Z"},
        {SDLK_1, true, "1"},
        {SDLK_SPACE, false, " "},
        {SDL_Keycode(0xe9), false, "\xc3\xa9"},
        {SDL_Keycode(0x20ac), false, "\xe2\x82\xac"},
        {SDL_Keycode(0x1f600), false, "\xf0\x9f\x98\x80"},
        {SDLK_RETURN, false, ""},
        {SDLK_DELETE, false, ""},
        {SDLK_LEFT, false, ""},
        {SDLK_KP_1, false, ""},
        {SDLK_UNKNOWN, false, ""},
        {SDL_Keycode(0xd800), false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sdl::keycode_text(c.keycode, c.shift), c.text) << c.keycode;
}

// Space around the number is accepted, so " 120\t" gives 120 / 96 = 1.25. Trailing letters, zero,
// negative, huge and non-numeric values fall back to 1, while 768 still counts and gives 8.
TEST(ShellXftDpiScale, PlausibleDpiDividedBy96ElseOne)
{
    const std::pair<const char*, double> cases[] = {
        {"96", 1},  {"192", 2}, {"144", 1.5}, {" 120\t", 1.25}, {"", 1},    {"abc", 1},
        {"96x", 1}, {"0", 1},   {"-192", 1},  {"1e9", 1},       {"nan", 1}, {"768", 8},
    };
    for (auto [value, scale] : cases) EXPECT_EQ(scale_from_xft_dpi(value), scale) << '"' << value << '"';
}

// A pixel takes four bytes, so 3 by 2 needs exactly 24: both 23 and 36 bytes are refused, and so
// is an empty icon.
TEST(ShellIcon, AcceptsOnlyExactlyWidthTimesHeightPixels)
{
    EXPECT_TRUE(Icon::from_rgba(std::vector<std::uint8_t>(32 * 32 * 4), 32, 32));
    EXPECT_TRUE(Icon::from_rgba(std::vector<std::uint8_t>(3 * 2 * 4), 3, 2));
    EXPECT_FALSE(Icon::from_rgba(std::vector<std::uint8_t>(3 * 2 * 4 - 1), 3, 2));
    EXPECT_FALSE(Icon::from_rgba(std::vector<std::uint8_t>(3 * 3 * 4), 3, 2));
    EXPECT_FALSE(Icon::from_rgba({}, 0, 0));
    // The size needed would be 2^30 x 2^30 x 4 = 2^62 bytes, a product that 32-bit arithmetic
    // would wrap to 0.
    EXPECT_FALSE(Icon::from_rgba(std::vector<std::uint8_t>(16), 0x40000000u, 0x40000000u)) << "no overflow";
}

// The four flags stand for shift, control, alt and super in that order. A newline in the text is
// written as \x0a, so an event stays on one line for readers that split the output at newlines.
TEST(ShellDescribe, OneLinePerEventWithTextEscaped)
{
    const std::pair<Event, const char*> cases[] = {
        {KeyboardInput{ElementState::Pressed, LogicalKey::character("a"), false, {false, true, false, false}},
         R"(key pressed character "a" control)"},
        {KeyboardInput{ElementState::Released, LogicalKey::named("ArrowLeft"), true, {true, false, true, true}},
         R"(key released named "ArrowLeft" repeat shift+alt+super)"},
        {KeyboardInput{ElementState::Pressed, LogicalKey::character("\"\\\n"), false, {}},
         R"(key pressed character "\"\\\x0a" none)"},
        {MouseInput{ElementState::Released, {MouseButton::Kind::Other, 9}}, "mouse released other 9"},
        {MouseWheel{PixelDelta{0, -2.5}}, "wheel pixels 0 -2.5"},
        {Resized{{700, 500}}, "resized 700 500"},
    };
    for (const auto& [event, line] : cases) EXPECT_EQ(describe(event), line);
}
