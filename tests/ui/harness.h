#pragma once
// Runs the real App on the headless shell with a manual clock: events go in through the shell, frames
// run at chosen times, and the test reads the captured frame, the last frame's scene and the gesture
// registry. Positions are logical pixels; the harness scales them to the shell's physical pixels.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <shell/headless_shell.h>
#include <ui/app.h>
#include <ui/control.h>
#include <ui/strip.h>
#include <ui/text_field.h>
#include <ui/window_state.h>

namespace ui_test {

using Clock = std::chrono::steady_clock;

enum class Control { button, toggle, strip, text_field };

// The id of the view that takes the input of the control made with `id`.
constexpr ui::ViewId hit_id(Control kind, ui::ViewId id)
{
    switch (kind) {
    case Control::button:
        return ui::button_hit_id(id);
    case Control::toggle:
        return ui::toggle_hit_id(id);
    case Control::strip:
        return ui::strip_hit_id(id);
    case Control::text_field:
        return ui::text_field_gesture_id(id);
    }
    return id;
}

template <class State>
class Harness {
public:
    using K = ui::Builders<State>;
    using AppState = typename K::AppState;
    using Node = typename K::Node;
    using ViewFn = std::function<Node(State&, AppState&)>;

    struct Options {
        std::uint32_t width = 200, height = 100;  // logical
        double scale = 1;
        std::function<void(typename K::AppBuilder&)> configure;
        std::function<void(State&, AppState&)> on_frame;  // the application's own frame hook, if any
    };

    Harness(State state, ViewFn view_fn) : Harness(std::move(state), std::move(view_fn), Options{}) {}
    Harness(State state, ViewFn view_fn, Options options) : scale_(options.scale)
    {
        shell_.set_scale_factor(options.scale);
        auto view = [view_fn = std::move(view_fn)] { return K::dynamic(view_fn); };
        auto on_frame = [this, hook = std::move(options.on_frame)](State& state, AppState& app) {
            if (hook) hook(state, app);
            scene_ = ui::detail::window_state(app).scene;
        };
        typename K::AppBuilder builder(std::move(state), view, on_frame, nullptr);
        builder.inner_size(options.width, options.height).clock([this] { return now_; });
        if (options.configure) options.configure(builder);
        app_ = builder.build(shell_);
        shell_.run_until_idle(*app_);  // the window and the first frame, at time 0
    }

    // Runs one frame at `ms` milliseconds after the start (and anything it asks for at that time).
    const platform::render::Frame& frame(double ms)
    {
        at(ms);
        shell_.push_event(platform::shell::RedrawRequested{});
        shell_.run_until_idle(*app_);
        return shell_.frames().back();
    }
    // Moves the clock without drawing; events delivered now see this time.
    void at(double ms)
    {
        now_ = origin() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
    }

    void move(double x, double y) { send(platform::shell::CursorMoved{{x * scale_, y * scale_}}); }
    void press(platform::shell::MouseButton::Kind button = platform::shell::MouseButton::Kind::Left)
    {
        send(platform::shell::MouseInput{platform::shell::ElementState::Pressed, {button, 0}});
    }
    void release(platform::shell::MouseButton::Kind button = platform::shell::MouseButton::Kind::Left)
    {
        send(platform::shell::MouseInput{platform::shell::ElementState::Released, {button, 0}});
    }
    void click_at(double x, double y)
    {
        move(x, y);
        press();
        release();
    }
    void key(platform::shell::LogicalKey key)
    {
        platform::shell::KeyboardInput input;
        input.logical_key = std::move(key);
        send(input);
    }
    void send(platform::shell::Event event)
    {
        shell_.push_event(std::move(event));
        shell_.run_until_idle(*app_);
    }

    // 0xAARRGGBB of the last presented frame at a logical position.
    std::uint32_t pixel(double x, double y) const
    {
        return shell_.frames().back().at(std::uint32_t(x * scale_), std::uint32_t(y * scale_));
    }
    const platform::render::Scene& scene() const { return scene_; }
    const std::vector<ui::GestureEntry>& gestures() { return window().gestures; }
    State& state() { return app_->state(); }
    AppState& app_state() { return app_->app_state(); }
    // Where the view `id` took input in the last frame (its first gesture entry), if the frame drew it.
    std::optional<layout::Area> area_of(ui::ViewId id)
    {
        for (const auto& entry : gestures())
            if (entry.id == id) return entry.area;
        return std::nullopt;
    }
    // Where the control made with `id` took input in the last frame, if the frame drew it.
    std::optional<layout::Area> control_area(Control kind, ui::ViewId id) { return area_of(hit_id(kind, id)); }
    // The same for a control whose kind the caller leaves open: the first kind, in the order of Control, that
    // the last frame drew a control of with this id.
    std::optional<layout::Area> control_area(ui::ViewId id)
    {
        for (Control kind : {Control::button, Control::toggle, Control::strip, Control::text_field})
            if (auto area = control_area(kind, id)) return area;
        return std::nullopt;
    }
    // The toolkit's own part of the window's state: the press, the pointer, the caches.
    ui::detail::WindowState& window() { return ui::detail::window_state(app_->app_state()); }
    ui::App<State>& app() { return *app_; }
    platform::shell::HeadlessShell& shell() { return shell_; }
    std::size_t presented() const { return shell_.presented_count(); }

private:
    static Clock::time_point origin() { return Clock::time_point{} + std::chrono::hours(1); }

    double scale_;
    Clock::time_point now_ = origin();
    platform::render::Scene scene_;
    platform::shell::HeadlessShell shell_;
    std::unique_ptr<ui::App<State>> app_;
};

// `node` at exactly `area` of its parent (the window, for a root).
template <class State, class Context>
layout::Node<State, Context> placed(layout::Node<State, Context> node, layout::Area area)
{
    return std::move(node)
        .width(area.width)
        .height(area.height)
        .pad(area.x, 0, area.y, 0)
        .x_align(layout::XAlign::Leading)
        .y_align(layout::YAlign::Top);
}

inline int red(std::uint32_t argb) { return int((argb >> 16) & 0xff); }
inline int green(std::uint32_t argb) { return int((argb >> 8) & 0xff); }
inline int blue(std::uint32_t argb) { return int(argb & 0xff); }

}  // namespace ui_test
