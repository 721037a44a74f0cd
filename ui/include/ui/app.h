#pragma once
// The application runner: opens the one window, runs the window shell's event loop, and draws a frame
// whenever something asks for one.
//
//     ui::AppBuilder<State>(std::move(state), view, on_frame, on_start)
//         .title("tintwell").inner_size(350, 250).icon(png_bytes)
//         .start();  // returns once the window has closed
//
// `view` returns the root layout node of a frame; the runner lays it out in the window's area
// (logical pixels) and lets it draw into AppState's scene. Hooks and view run on the event-loop
// thread only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <layout/layout.h>
#include <render/frame.h>
#include <render/renderer.h>
#include <shell/shell.h>

#include "ui/app_state.h"
#include "ui/view.h"
#include "ui/window_event.h"

namespace ui {

struct AppSettings {
    std::optional<std::string> title;
    std::optional<platform::shell::Icon> icon;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> inner_size;      // logical pixels
    std::optional<std::pair<std::uint32_t, std::uint32_t>> min_inner_size;  // logical pixels; absent: none
    std::optional<bool> resizable;
    // Extra fonts, registered after the embedded Rubik; a given family replaces the names in the file.
    std::vector<std::pair<std::vector<std::uint8_t>, std::optional<std::string>>> fonts;
    // The frame time source; absent: the monotonic clock. Tests drive animations with a manual one.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Decodes an encoded image (PNG and the other formats the decoder knows) into a window icon; both
// failures are fatal ("Invalid icon bytes", "Failed to create icon").
platform::shell::Icon decode_icon(std::span<const std::uint8_t> bytes);

// The window and the target the renderer draws into before it is presented.
struct RenderState {
    std::unique_ptr<platform::shell::Window> window;
    platform::render::Frame target;  // the intermediate image, as large as the window
};

// The non-generic part of the running application: window creation, the frame sequence, events.
class AppCore : public platform::shell::EventHandler {
public:
    ~AppCore() override;

    void resumed(platform::shell::Shell& shell) override;
    void window_event(platform::shell::Shell& shell, const platform::shell::Event& event) override;
    void user_event(platform::shell::Shell& shell) override;

    bool started() const { return started_; }
    const platform::shell::Window* window() const { return render_state_ ? render_state_->window.get() : nullptr; }
    // Whether the last frame found something still moving and so asked for the next one.
    bool animating() const { return animating_; }

protected:
    explicit AppCore(AppSettings settings);

    virtual AppStateBase& base() = 0;
    // The toolkit's own part of base().
    detail::WindowState& internals();
    virtual void* state_pointer() = 0;  // the application's State, for gesture handlers
    virtual void run_on_start() = 0;
    virtual void run_on_frame() = 0;
    virtual void run_on_close() {}
    virtual void draw_view(layout::Area area) = 0;
    // Whether something still moves at `now`; then the next frame follows (paced when needed).
    virtual bool animation_in_progress();

    // Starts the runtime, the redraw channel and the relay task. Called once from the derived
    // constructor, before any event.
    void start_runtime(platform::shell::EventProxy proxy);
    // Runs before the members of the derived class go: the runtime's tasks end first.
    void stop_runtime();

private:
    void frame();
    std::chrono::steady_clock::time_point now() const;
    void request_redraw();
    void schedule_paced_frame();
    // Ends what the user was doing as its own ending would, waits for the tasks that must finish, then
    // ends the loop.
    void close(platform::shell::Shell& shell);
    // An edit ends as a press outside the field ends it, a press as a release where the pointer last was
    // (a button's click is cancelled).
    void end_interactions();

    // Input dispatch to the gesture registry of the last frame.
    void key_pressed(const platform::shell::LogicalKey& key);
    void mouse_moved(double x, double y);
    void mouse_pressed();
    void mouse_released();
    void scrolled(const platform::shell::ScrollDelta& delta);

    AppSettings settings_;
    std::optional<RenderState> render_state_;
    std::optional<platform::render::Renderer> renderer_;
    bool started_ = false;
    std::optional<platform::shell::PhysicalSize> last_size_;
    std::chrono::steady_clock::time_point last_present_{};
    struct PacedFrame;
    std::shared_ptr<PacedFrame> paced_frame_;
    bool animating_ = false;
    bool closing_tasks_stuck_ = false;  // closing gave up waiting for them
};

template <class State>
class App : public AppCore {
public:
    using Hook = std::function<void(State&, AppState<State>&)>;
    using View = std::function<layout::Node<State, AppState<State>>()>;

    App(State state, View view, Hook on_frame, Hook on_start, AppSettings settings, platform::shell::EventProxy proxy)
        : AppCore(std::move(settings)), state_(std::move(state)), view_(std::move(view)),
          on_frame_(std::move(on_frame)), on_start_(std::move(on_start))
    {
        start_runtime(std::move(proxy));
    }
    ~App() override { stop_runtime(); }

    State& state() { return state_; }
    AppState<State>& app_state() { return app_state_; }
    void set_on_close(Hook on_close) { on_close_ = std::move(on_close); }

protected:
    AppStateBase& base() override { return app_state_; }
    void* state_pointer() override { return &state_; }
    void run_on_start() override
    {
        if (on_start_) on_start_(state_, app_state_);
    }
    void run_on_frame() override
    {
        if (on_frame_) on_frame_(state_, app_state_);
    }
    void run_on_close() override
    {
        if (on_close_) on_close_(state_, app_state_);
    }
    void draw_view(layout::Area area) override
    {
        if (!view_) return;
        layout::Layout<State, AppState<State>>::draw(view_(), area, state_, app_state_);
    }

private:
    State state_;
    AppState<State> app_state_;
    View view_;
    Hook on_frame_;
    Hook on_start_;
    Hook on_close_;
};

namespace detail {
std::unique_ptr<platform::shell::Shell> create_event_loop();
void run_event_loop(platform::shell::Shell& shell, AppCore& app);
}  // namespace detail

template <class State>
class AppBuilder {
public:
    using Hook = typename App<State>::Hook;
    using View = typename App<State>::View;

    AppBuilder(State state, View view, Hook on_frame, Hook on_start)
        : state_(std::move(state)), view_(std::move(view)), on_frame_(std::move(on_frame)),
          on_start_(std::move(on_start))
    {
    }

    AppBuilder& title(std::string_view title)
    {
        settings_.title = std::string(title);
        return *this;
    }
    AppBuilder& icon(std::span<const std::uint8_t> encoded)
    {
        settings_.icon = decode_icon(encoded);
        return *this;
    }
    AppBuilder& inner_size(std::uint32_t width, std::uint32_t height)
    {
        settings_.inner_size = {width, height};
        return *this;
    }
    // The smallest inner size the user can resize the window to.
    AppBuilder& min_inner_size(std::uint32_t width, std::uint32_t height)
    {
        settings_.min_inner_size = {width, height};
        return *this;
    }
    AppBuilder& resizable(bool resizable)
    {
        settings_.resizable = resizable;
        return *this;
    }
    AppBuilder& font(std::vector<std::uint8_t> bytes, std::optional<std::string> family = std::nullopt)
    {
        settings_.fonts.emplace_back(std::move(bytes), std::move(family));
        return *this;
    }
    AppBuilder& clock(std::function<std::chrono::steady_clock::time_point()> clock)
    {
        settings_.clock = std::move(clock);
        return *this;
    }
    // Run when the window is asked to close, after editing and gestures have ended and before the runner
    // waits for the tasks that must finish first: the last chance to start one.
    AppBuilder& on_close(Hook hook)
    {
        on_close_ = std::move(hook);
        return *this;
    }

    // Runs the event loop on this thread until the window closes; the App, with its window and
    // runtime, is gone when this returns.
    void start()
    {
        auto shell = detail::create_event_loop();
        {
            auto app = build(*shell);
            detail::run_event_loop(*shell, *app);
        }
    }

    // The App on a shell of the caller's (tests drive a headless shell with it). Consumes the builder.
    std::unique_ptr<App<State>> build(platform::shell::Shell& shell)
    {
        auto app = std::make_unique<App<State>>(std::move(state_), std::move(view_), std::move(on_frame_),
                                                std::move(on_start_), std::move(settings_), shell.proxy());
        app->set_on_close(std::move(on_close_));
        return app;
    }

private:
    State state_;
    View view_;
    Hook on_frame_;
    Hook on_start_;
    Hook on_close_;
    AppSettings settings_;
};

// The names application code uses, bound to its State once:
//     using K = ui::Builders<State>;
//     K::Node view() { return K::column(K::view(ui::rect(ui::id())).finish(), K::space()); }
template <class State>
struct Builders {
    using AppState = ui::AppState<State>;
    using Node = layout::Node<State, AppState>;
    using View = ui::View<State>;
    using AppBuilder = ui::AppBuilder<State>;

    template <class Drawable>
    static View view(Drawable&& drawable)
    {
        return View(std::forward<Drawable>(drawable));
    }
    template <class... Nodes>
    static Node row(Nodes&&... nodes)
    {
        return layout::row<State, AppState>(std::forward<Nodes>(nodes)...);
    }
    template <class... Nodes>
    static Node row_spaced(float spacing, Nodes&&... nodes)
    {
        return layout::row_spaced<State, AppState>(spacing, std::forward<Nodes>(nodes)...);
    }
    template <class... Nodes>
    static Node column(Nodes&&... nodes)
    {
        return layout::column<State, AppState>(std::forward<Nodes>(nodes)...);
    }
    template <class... Nodes>
    static Node column_spaced(float spacing, Nodes&&... nodes)
    {
        return layout::column_spaced<State, AppState>(spacing, std::forward<Nodes>(nodes)...);
    }
    template <class... Nodes>
    static Node stack(Nodes&&... nodes)
    {
        return layout::stack<State, AppState>(std::forward<Nodes>(nodes)...);
    }
    template <class... Nodes>
    static Node group(Nodes&&... nodes)
    {
        return layout::group<State, AppState>(std::forward<Nodes>(nodes)...);
    }
    static Node space() { return layout::space<State, AppState>(); }
    static Node empty() { return layout::empty<State, AppState>(); }
    template <class F>
    static Node dynamic(F builder)
    {
        return layout::dynamic<State, AppState>(std::move(builder));
    }
    template <class F>
    static Node area_reader(F builder)
    {
        return layout::area_reader<State, AppState>(std::move(builder));
    }
    template <class F>
    static Node draw(F callback)
    {
        return layout::draw<State, AppState>(std::move(callback));
    }
};

}  // namespace ui
