#pragma once
// The window's view tree: the background, the swatch with its text and the four controls over its corners,
// the top bar above it and the component sliders below.

#include "app/app.h"

namespace app {

// The window: a Dynamic node whose builder polls a running screen pick, then builds window_view.
Node view();

// The window's own part, as it is with the panel closed.
Node main_view(State& state, Context& context);

// The whole window: main_view, and the panel beside it while it is shown (the builder of the root node).
Node window_view(State& state, Context& context);

}  // namespace app
