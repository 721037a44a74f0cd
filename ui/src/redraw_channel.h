#pragma once
// The redraw channel's sending end, behind the opaque handle that public headers name.

#include <runtime/channel.h>

#include "ui/app_state.h"

namespace ui::detail {

struct RedrawChannel {
    platform::runtime::Sender<AppEvent> sender;
};

}  // namespace ui::detail
