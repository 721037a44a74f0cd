#include "pickers.h"
namespace platform::screen_pick {
Result<std::unique_ptr<ScreenPicker>> open_portal(const Options&) { return Error{kNotAvailable}; }
}  // namespace platform::screen_pick
