#pragma once
// The text field's editor: the platform's plain-text editor plus what keys, clicks and drags need on top
// of it (modifier state, the pointer, multi-click counting, the clipboard).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <render/scene.h>
#include <text/editor.h>

#include "ui/window_event.h"

namespace ui {

// The system clipboard as the editor uses it. Failures are reported, never thrown.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text, or nothing when it cannot be read.
    virtual std::optional<std::string> get() = 0;
    // False when the text could not be put on it.
    virtual bool set(std::string_view text) = 0;
};

// The window shell's clipboard.
class ShellClipboard final : public Clipboard {
public:
    explicit ShellClipboard(platform::shell::Shell& shell) : shell_(shell) {}
    std::optional<std::string> get() override;
    bool set(std::string_view text) override;

private:
    platform::shell::Shell& shell_;
};

// How a field's editor is set up when editing starts.
struct EditorStyle {
    std::optional<std::string> font_family;  // absent = the embedded font's family
    float font_size = 14;
    float font_weight = 400;
    float line_height = 1;  // multiple of the font size
    platform::render::Color text_fill{1, 1, 1, 1};
    platform::text::Alignment alignment = platform::text::Alignment::Start;
    std::optional<float> width;  // absent: lines break only at line breaks in the text
};

struct PointerPosition {
    float x = 0;
    float y = 0;
    friend bool operator==(const PointerPosition&, const PointerPosition&) = default;
};

class Editor {
public:
    using Clock = std::chrono::steady_clock;
    // Presses closer together than this count as one multi-click.
    static constexpr Clock::duration multi_click_interval = std::chrono::milliseconds(250);

    explicit Editor(platform::text::PlainEditor engine) : engine(std::move(engine)) {}
    // An editor over `text` whose words may break anywhere when they do not fit the width.
    static Editor create(std::string text, const EditorStyle& style);

    // Applies one key press. `modifiers` is stored first; absent counts as nothing held.
    void handle_key(const Key& key, platform::text::Contexts contexts,
                    std::optional<platform::shell::Modifiers> modifiers, Clipboard& clipboard);
    // Places the caret at `pointer`, or selects the word (second quick press) or the line (third).
    void mouse_pressed(platform::text::Contexts contexts, Clock::time_point now);
    // Records the pointer, relative to the field's area; while held, extends the selection to it.
    void mouse_moved(float x, float y, platform::text::Contexts contexts);
    const std::string& text() const { return engine.text(); }
    // Places unwrapped text in a view `width` wide: by its alignment while it fits, else scrolled as little
    // as keeps the caret (`caret_width` wide) in view, never past either end of the text.
    void scroll_into_view(float width, float caret_width, platform::text::Contexts contexts);

    platform::text::PlainEditor engine;
    // Where the layout's x = 0 lies in the field's area; pointer positions are turned into layout
    // positions with it. Negative while the text is scrolled.
    float origin_x = 0;
    PointerPosition pointer;
    bool pointer_held = false;
    std::uint8_t click_count = 0;  // 0 to 3
    std::optional<Clock::time_point> last_click;
    std::optional<platform::shell::Modifiers> modifiers;

private:
    void handle_named_key(std::string_view name, platform::text::Contexts contexts);
    void handle_character(std::string_view text, Clipboard& clipboard);
};

}  // namespace ui
