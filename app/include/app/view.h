#pragma once
// The window's view tree: the background, the swatch with its text and the four controls over its corners,
// the top bar above it and the component sliders below.

#include "app/app.h"

namespace app {

// The window: a Dynamic node whose builder polls a running screen pick, then builds main_view.
Node view();

// The whole window (the builder of the root Dynamic node).
Node main_view(State& state, Context& context);

}  // namespace app
