#pragma once
// Setup and rendering failures of the toolkit stop the program the platform's one way.

#include <result/fatal.h>

namespace ui {

using platform::fatal;

}  // namespace ui
