// A DPI change while the window is open (Windows): the window keeps its logical size in the new scale and the
// handler hears the new scale. Wine never sends WM_DPICHANGED by itself, so the test sends it as Windows does
// when the window moves to another monitor or the scaling setting changes: the new DPI and the window
// rectangle Windows suggests for it.
#include <shell/sdl_shell.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform::shell;

namespace {

constexpr wchar_t title[] = L"tintwell DPI change test";

struct Change {
    double factor;         // new scale ÷ the scale at start
    bool suggests_scaled;  // false: the suggested rectangle keeps the old size, as a system might
};

class DpiChanges final : public EventHandler {
public:
    explicit DpiChanges(std::vector<Change> changes) : changes_(std::move(changes)) {}

    void resumed(Shell& shell) override
    {
        WindowAttributes attributes;
        attributes.title = "tintwell DPI change test";
        attributes.inner_size = {350, 250};
        attributes.min_inner_size = LogicalSize{350, 250};
        // Wine has refused the window ("Couldn't create window"), seen when its desktop had started
        // without the run's display; trying again costs a second.
        auto created = shell.create_window(attributes);
        for (int attempt = 1; !created && attempt < 3; ++attempt) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            created = shell.create_window(attributes);
        }
        if (!created) {
            ADD_FAILURE() << created.error().message;
            shell.exit();
            return;
        }
        window_ = std::move(created.value());
        start_scale_ = window_->scale_factor();
        window_->request_redraw();
    }

    void window_event(Shell& shell, const Event& event) override
    {
        if (const auto* changed = std::get_if<ScaleFactorChanged>(&event)) heard_.push_back(changed->scale_factor);
        if (!std::holds_alternative<RedrawRequested>(event)) return;
        if (step_ > 0) {
            // What the previous change left, once the loop has delivered everything it caused.
            const Change& change = changes_[step_ - 1];
            const double scale = start_scale_ * change.factor;
            EXPECT_DOUBLE_EQ(window_->scale_factor(), scale) << "after change " << step_;
            EXPECT_EQ(heard_.size(), step_) << "scale changes heard after change " << step_;
            if (!heard_.empty()) {
                EXPECT_DOUBLE_EQ(heard_.back(), scale) << "after change " << step_;
            }
            const PhysicalSize size = window_->inner_size();
            EXPECT_EQ(long(size.width), std::lround(350 * scale)) << "after change " << step_;
            EXPECT_EQ(long(size.height), std::lround(250 * scale)) << "after change " << step_;
        }
        if (step_ == changes_.size() || !send(changes_[step_++])) {
            shell.exit();
            return;
        }
        window_->request_redraw();
    }

    // Only the watchdog sends one: the loop has waited too long for the next step.
    void user_event(Shell& shell) override
    {
        ADD_FAILURE() << "no redraw came after change " << step_ << " within the time allowed";
        shell.exit();
    }

private:
    bool send(const Change& change)
    {
        HWND hwnd = FindWindowW(nullptr, title);
        if (!hwnd) {
            ADD_FAILURE() << "the window is not found by its title";
            return false;
        }
        const unsigned dpi = unsigned(std::lround(96 * start_scale_ * change.factor));
        RECT window{}, client{};
        GetWindowRect(hwnd, &window);
        GetClientRect(hwnd, &client);
        RECT suggested = window;
        if (change.suggests_scaled) {
            const double ratio = dpi / 96.0 / window_->scale_factor();
            suggested.right += LONG(std::lround(client.right * ratio)) - client.right;
            suggested.bottom += LONG(std::lround(client.bottom * ratio)) - client.bottom;
        }
        SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        return true;
    }

    std::vector<Change> changes_;
    std::unique_ptr<Window> window_;
    double start_scale_ = 1;
    std::size_t step_ = 0;
    std::vector<double> heard_;
};

TEST(SdlShellWindows, ADpiChangeWhileOpenKeepsTheLogicalSizeAndTellsTheNewScale)
{
    auto shell = create_sdl_shell();
    ASSERT_TRUE(shell) << shell.error().message;
    // Up with the suggested rectangle, back down, up to 1.5 with a suggestion that kept the old size, and back.
    DpiChanges handler({{2, true}, {1, true}, {1.5, false}, {1, false}});
    // The loop waits for events without end: a step that never comes fails the test instead of holding it.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&, proxy = shell.value()->proxy()] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) proxy.send_user_event();
    });
    auto ran = shell.value()->run(handler);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    EXPECT_TRUE(ran.ok());
}

}  // namespace
