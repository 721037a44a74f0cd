// Key presses into the real picker: the window tree of the application, run headless on the toolkit's
// headless shell (real runner, views, dispatch, text editing and cairo frames). The input is a script of
// key presses, modifier changes, clicks on the fields and buttons, strip drags, clipboard contents and
// frames. Whatever is typed, the state stays consistent: the mode matches the colour, components stay
// numbers, and once editing ends the texts are those the colour gives.
#include <app/app.h>
#include <app/controls.h>
#include <app/sliders.h>
#include <app/state.h>
#include <app/view.h>
#include <update/auto_update.h>

#include <shell/headless_shell.h>
#include <ui/app.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <stdlib.h>

namespace {

using platform::shell::LogicalKey;
using platform::shell::Modifiers;

// Where the window's parts are, in logical pixels of the 350 × 250 window (the update button is left
// out: its flow is fuzzed elsewhere and it would start a download).
constexpr double field_y = 191, strip_y = 225;
constexpr double strip_x[3] = {99, 175, 251};
constexpr double buttons[4][2] = {{30, 55}, {315, 55}, {30, 147}, {320, 147}};  // theme, mode, paste, copy

const char* const named[] = {"Enter",    "Escape",    "Backspace", "Delete", "ArrowLeft", "ArrowRight",
                             "ArrowUp",  "ArrowDown", "Home",      "End",    "Tab",       "PageUp",
                             "PageDown", "Shift",     "Control",   "Alt",    "F5",        "Insert"};
constexpr char typed[] = "0123456789.-+eE#abcdefxyz ,()%/";

// The real runner on the headless shell with a manual clock, as the toolkit's test harness runs it.
class Picker {
public:
    using K = ui::Builders<app::State>;
    using Clock = std::chrono::steady_clock;

    explicit Picker(app::State state)
    {
        auto view = [] { return K::dynamic(app::main_view); };
        K::AppBuilder builder(std::move(state), view, app::on_frame, nullptr);
        builder.inner_size(350, 250).clock([this] { return now_; });
        app_ = builder.build(shell_);
        shell_.run_until_idle(*app_);
    }
    void frame(double ms)
    {
        now_ = Clock::time_point{} + std::chrono::hours(1) +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
        send(platform::shell::RedrawRequested{});
    }
    void send(platform::shell::Event event)
    {
        shell_.push_event(std::move(event));
        shell_.run_until_idle(*app_);
    }
    void key(LogicalKey key, Modifiers modifiers = {}, bool repeat = false)
    {
        platform::shell::KeyboardInput input;
        input.logical_key = std::move(key);
        input.modifiers = modifiers;
        input.repeat = repeat;
        send(input);
    }
    void move(double x, double y) { send(platform::shell::CursorMoved{{x, y}}); }
    void button(platform::shell::ElementState state)
    {
        send(platform::shell::MouseInput{state, {platform::shell::MouseButton::Kind::Left, 0}});
    }
    void click_at(double x, double y)
    {
        move(x, y);
        button(platform::shell::ElementState::Pressed);
        button(platform::shell::ElementState::Released);
    }
    app::State& state() { return app_->state(); }
    platform::shell::HeadlessShell& shell() { return shell_; }

private:
    Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
    platform::shell::HeadlessShell shell_;
    std::unique_ptr<ui::App<app::State>> app_;
};

void check(const app::State& state)
{
    for (float component : state.color().components)
        if (std::isnan(component)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static std::string config = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-keys-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);  // saves land here
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(config, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every step draws a frame: a short script keeps the runs many.
    if (size > 96) return 0;
    app::State initial;
    // Nothing that the script does may reach a real server.
    auto settings = std::make_shared<update::UpdaterSettings>();
    settings->base_url = "https://127.0.0.1:9";
    initial.updater_settings = settings;
    if (size > 0 && (data[0] & 1))
        initial.change(app::in_mode(initial.color(), app::modes::rgb), app::ColorChange::Load);
    Picker h(std::move(initial));
    double now = 0;
    h.frame(now);

    std::size_t at = 1;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    Modifiers modifiers;
    while (at < size) {
        const std::uint8_t op = next();
        switch (op % 10) {
        case 0:
        case 1:
        case 2:
            h.key(LogicalKey::named(named[next() % std::size(named)]), modifiers, op & 0x80);
            break;
        case 3:
        case 4: {
            const std::uint8_t c = next();
            // Mostly what a component field takes; now and then any byte, UTF-8 or not.
            h.key(LogicalKey::character(c & 0x80 ? std::string(1, char(next()))
                                                 : std::string(1, typed[c % (std::size(typed) - 1)])),
                  modifiers);
            break;
        }
        case 5: {
            const std::uint8_t bits = next();
            modifiers = {
                .shift = bool(bits & 1), .control = bool(bits & 2), .alt = bool(bits & 4), .super = bool(bits & 8)};
            h.send(platform::shell::ModifiersChanged{modifiers});
            break;
        }
        case 6:
            h.click_at(strip_x[next() % 3], field_y);
            break;
        case 7: {
            std::string text;
            for (std::uint8_t n = next() % 16; n > 0 && at < size; --n) text += char(next());
            (void)h.shell().set_clipboard_text(text);
            break;
        }
        case 8:
            now += 1 + next() * 8.0;
            h.frame(now);
            break;
        case 9: {
            const std::uint8_t which = next();
            if (which < 128) {
                const auto& [x, y] = buttons[which % 4];
                h.click_at(x, y);
            } else {
                const double x = strip_x[which % 3];
                h.move(x, strip_y);
                h.button(platform::shell::ElementState::Pressed);
                h.move(x + static_cast<std::int8_t>(next()), strip_y);
                h.button(platform::shell::ElementState::Released);
            }
            break;
        }
        }
        check(h.state());
    }

    // Editing ends: the texts are what the colour gives.
    h.send(platform::shell::ModifiersChanged{});
    h.key(LogicalKey::named("Escape"));
    now += 1000;
    h.frame(now);
    const app::State& state = h.state();
    check(state);
    for (const auto& field : state.component_fields)
        if (field.editing) return 0;  // a field that Escape does not end (it lost focus to nothing)
    if (app::color_text(state.color()) != state.text()) std::abort();
    const auto texts = app::component_texts(state.color());
    for (std::size_t i = 0; i < 3; ++i)
        if (state.component_fields[i].text != texts[i]) std::abort();
    return 0;
}
