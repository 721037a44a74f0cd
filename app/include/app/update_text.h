#pragma once
// The update button's words for each state of the update flow.

#include <string>
#include <string_view>

#include <update/auto_update.h>

namespace app {

// The button's label: the program's name and version while idle ("check for updates" while hovered), the
// flow's progress, or an error message cut to 40 bytes.
std::string update_status_text(const update::UpdateStatus& status, bool hovered);

// A message of more than 40 bytes becomes its first 37 bytes and "...", never ending inside a UTF-8
// character (the cut moves back to the character's first byte).
std::string cut_message(std::string_view message);

}  // namespace app
