#pragma once
// The per-method sessions behind ScreenPicker::open, and the messages they share.

#include "screen_pick/screen_pick.h"

namespace platform::screen_pick {

inline constexpr const char* kNotAvailable = "Screen picking is not available";

// An odd side of at least 1.
int magnifier_side(int requested);

Result<std::unique_ptr<ScreenPicker>> open_x11(const Options& options);
Result<std::unique_ptr<ScreenPicker>> open_portal(const Options& options);
Result<std::unique_ptr<ScreenPicker>> open_windows(const Options& options);

}  // namespace platform::screen_pick
