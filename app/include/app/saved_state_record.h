#pragma once
// The record kept in state.json.

#include <optional>
#include <string>

namespace app {

struct SavedState {
    std::string text;
    std::optional<bool> dark_mode;  // nothing: the theme stays as it is
    friend bool operator==(const SavedState&, const SavedState&) = default;
};

}  // namespace app
