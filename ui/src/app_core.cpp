#include <atomic>
#include <exception>
#include <string>
#include <utility>

#include <runtime/channel.h>
#include <runtime/runtime.h>
#include <shell/sdl_shell.h>
#include <spdlog/spdlog.h>

#include "closing_tasks.h"
#include "redraw_channel.h"
#include "ui/app.h"
#include "ui/fatal.h"
#include "ui/window_state.h"

namespace ui {

namespace shell = platform::shell;
namespace runtime = platform::runtime;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t redraw_channel_capacity = 10;
constexpr std::uint32_t default_width = 1044, default_height = 800;
constexpr double fallback_refresh_rate = 60.0;
// How long closing waits for tasks that must finish (a save), then for the runtime's blocking jobs once
// they failed to: a disk that does not answer must not keep a closed window's process alive.
constexpr auto closing_wait = std::chrono::milliseconds(900);
constexpr auto stuck_blocking_wait = std::chrono::milliseconds(100);

// Forwards each redraw request as one user event of the loop.
runtime::Task<void> relay(runtime::Receiver<AppEvent> requests, shell::EventProxy proxy)
{
    // GCC 12 mishandles co_await inside a loop condition: keep it in a statement of its own.
    for (;;) {
        auto request = co_await requests.receive();
        if (!request) break;
        if (!proxy.send_user_event()) fatal("Event send failed");
    }
}

}  // namespace

namespace detail {

std::unique_ptr<shell::Shell> create_event_loop()
{
    auto created = shell::create_sdl_shell();
    if (!created) fatal("Could not create event loop", created.error().message);
    return std::move(created.value());
}

void run_event_loop(shell::Shell& shell, AppCore& app)
{
    if (auto ran = shell.run(app); !ran.ok()) fatal("run to completion", ran.error().message);
}

}  // namespace detail

// Shared with the task that asks for the next animation frame.
struct AppCore::PacedFrame {
    std::atomic<bool> pending{false};
    std::atomic<Clock::rep> last_present{0};  // since the clock's epoch
};

AppCore::AppCore(AppSettings settings) : settings_(std::move(settings)), paced_frame_(std::make_shared<PacedFrame>()) {}

AppCore::~AppCore() = default;

detail::WindowState& AppCore::internals() { return detail::window_state(base()); }

void AppCore::start_runtime(shell::EventProxy proxy)
{
    auto& state = internals();
    try {
        state.runtime = std::make_unique<runtime::Runtime>();
    } catch (const std::exception& e) {
        fatal("Failed to create runtime", e.what());
    }
    auto [sender, receiver] = runtime::make_channel<AppEvent>(redraw_channel_capacity);
    state.runtime->spawn(relay(std::move(receiver), std::move(proxy)));
    state.redraw_channel = std::make_shared<detail::RedrawChannel>(std::move(sender));
    for (auto& [bytes, family] : settings_.fonts) {
        auto registered = state.font_context.register_fonts(bytes, family);
        if (!registered.ok()) spdlog::warn("font not registered: {}", registered.error);
    }
    settings_.fonts.clear();
    state.now = now();
}

Clock::time_point AppCore::now() const { return settings_.clock ? settings_.clock() : Clock::now(); }

void AppCore::stop_runtime()
{
    auto& runtime = internals().runtime;
    if (!runtime) return;
    if (!closing_tasks_stuck_) {
        runtime->shutdown();
    } else if (!runtime->shutdown(stuck_blocking_wait)) {
        spdlog::warn("closing without waiting for a blocking job that does not end");
    }
}

void AppCore::close(shell::Shell& shell)
{
    end_interactions();
    run_on_close();
    if (!internals().closing_tasks->wait_until(Clock::now() + closing_wait)) {
        spdlog::warn("closing before every task that should finish first has finished");
        closing_tasks_stuck_ = true;
    }
    shell.exit();
}

void AppCore::resumed(shell::Shell& shell)
{
    internals().shell = &shell;
    if (render_state_) return;

    shell::WindowAttributes attributes;
    auto [width, height] = settings_.inner_size.value_or(std::pair{default_width, default_height});
    attributes.inner_size = {double(width), double(height)};
    if (auto minimum = settings_.min_inner_size)
        attributes.min_inner_size = shell::LogicalSize{double(minimum->first), double(minimum->second)};
    attributes.resizable = settings_.resizable.value_or(true);
    attributes.decorations = true;
    attributes.visible = false;  // shown once there is something to present into
    attributes.icon = settings_.icon;
    if (settings_.title) attributes.title = *settings_.title;
    settings_.inner_size.reset();
    settings_.resizable.reset();

    auto window = shell.create_window(attributes);
    if (!window) fatal("Failed to create window", window.error().message);

    RenderState render_state{std::move(window.value()), {}};
    if (!renderer_) {
        try {
            renderer_.emplace();
        } catch (const std::exception& e) {
            fatal("Failed to create renderer", e.what());
        }
    }
    render_state_ = std::move(render_state);
    internals().window = render_state_->window.get();
    render_state_->window->set_visible(true);
    render_state_->window->request_redraw();
}

void AppCore::window_event(shell::Shell& shell, const shell::Event& event)
{
    internals().shell = &shell;
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, shell::Focused>) {
                if (kind.focused) request_redraw();
            } else if constexpr (std::is_same_v<Kind, shell::Resized>) {
                if (std::exchange(internals().resize_asked, false)) request_redraw();
            } else if constexpr (std::is_same_v<Kind, shell::CloseRequested>) {
                close(shell);
            } else if constexpr (std::is_same_v<Kind, shell::ScaleFactorChanged>) {
                internals().scale_factor = kind.scale_factor;
                internals().text_layouts.clear();  // laid out for the old scale
                request_redraw();
            } else if constexpr (std::is_same_v<Kind, shell::RedrawRequested>) {
                frame();
            } else if constexpr (std::is_same_v<Kind, shell::KeyboardInput>) {
                if (kind.state == shell::ElementState::Pressed) key_pressed(kind.logical_key);
            } else if constexpr (std::is_same_v<Kind, shell::ModifiersChanged>) {
                internals().modifiers = kind.modifiers;
            } else if constexpr (std::is_same_v<Kind, shell::CursorMoved>) {
                mouse_moved(kind.position.x, kind.position.y);
            } else if constexpr (std::is_same_v<Kind, shell::MouseInput>) {
                if (kind.button.kind != shell::MouseButton::Kind::Left) return;
                if (kind.state == shell::ElementState::Pressed)
                    mouse_pressed();
                else
                    mouse_released();
            } else if constexpr (std::is_same_v<Kind, shell::MouseWheel>) {
                scrolled(kind.delta);
            }
        },
        event);
}

void AppCore::user_event(shell::Shell&) { request_redraw(); }

void AppCore::request_redraw()
{
    if (render_state_) render_state_->window->request_redraw();
}

void AppCore::frame()
{
    auto& state = internals();
    const bool first_frame = !started_;
    if (first_frame) {
        started_ = true;
        state.holding_tasks = true;
        run_on_start();
    }
    state.now = now();
    state.gestures.clear();

    // A minimised window reports a zero size; such frames are neither drawn nor presented.
    bool drawable = false;
    if (render_state_) {
        auto& window = *render_state_->window;
        auto size = window.inner_size();
        state.resized = last_size_ && *last_size_ != size;
        last_size_ = size;
        state.scale_factor = window.scale_factor();
        drawable = size.width > 0 && size.height > 0;
        if (drawable) {
            double scale = state.scale_factor;
            draw_view(layout::Area{0, 0, float(double(size.width) / scale), float(double(size.height) / scale)});
        }
    }

    run_on_frame();

    if (render_state_) {
        auto& window = *render_state_->window;
        auto size = window.inner_size();
        if (drawable && size.width > 0 && size.height > 0) {
            window.pre_present_notify();
            // The target is only ever drawn by the renderer, so only what changed since the last frame is drawn.
            if (!renderer_->render_changes(state.scene, size.width, size.height, platform::render::Color{0, 0, 0, 1},
                                           render_state_->target))
                fatal("failed to render to texture");
            if (auto presented = window.present(render_state_->target); !presented.ok())
                fatal("failed to get surface texture", presented.error().message);
            if (last_present_ == Clock::time_point{}) spdlog::debug("first frame presented");
            last_present_ = Clock::now();
            paced_frame_->last_present.store(last_present_.time_since_epoch().count());
        }
        state.scene.reset();
        animating_ = animation_in_progress();
        if (animating_) schedule_paced_frame();
    }
    if (first_frame) {
        state.holding_tasks = false;
        for (auto& task : std::exchange(state.held_tasks, {})) base().spawn(std::move(task));
    }
}

// With a presenter that waits for the display, the next frame may be requested at once. Otherwise
// asking at once would spin, so a timer on the runtime asks for it one display period after the
// last present. Frames that input asks for (a drag) also advance the animation: while they come
// at least once a period, the timer asks for none of its own.
void AppCore::schedule_paced_frame()
{
    auto& window = *render_state_->window;
    if (window.present_waits_for_vsync()) {
        window.request_redraw();
        return;
    }
    if (paced_frame_->pending.exchange(true)) return;
    double hertz = window.refresh_rate().value_or(fallback_refresh_rate);
    if (!(hertz > 1)) hertz = fallback_refresh_rate;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hertz));
    auto pace = [](Clock::duration period, RedrawTrigger trigger,
                   std::shared_ptr<PacedFrame> paced) -> runtime::Task<void> {
        for (;;) {
            const auto due = Clock::time_point(Clock::duration(paced->last_present.load())) + period;
            const auto now = Clock::now();
            if (due <= now) break;
            co_await runtime::sleep(due - now);
        }
        paced->pending.store(false);
        co_await trigger.trigger();
    };
    auto task = pace(period, base().redraw_trigger(), paced_frame_);
    base().spawn(std::move(task));
}

}  // namespace ui
