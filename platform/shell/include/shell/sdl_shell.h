#pragma once
// The real window shell on SDL2: software rendering, system clipboard, X11 scale from Xft.dpi.

#include <memory>

#include "shell/shell.h"

namespace platform::shell {

// Initialises SDL's video subsystem. Fails when it cannot, or when another SDL shell is alive in this
// process (SDL has one event queue per process).
Result<std::unique_ptr<Shell>> create_sdl_shell();

}  // namespace platform::shell
