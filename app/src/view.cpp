#include "app/app.h"

namespace app {

Node view()
{
    return layout::draw<State, AppState>([](layout::Area area, State& state, AppState& context) {
        auto color = state.theme(ThemeColor::Background);
        double scale = context.scale_factor;
        context.scene.fill(platform::render::FillRule::NonZero, {}, {color.r, color.g, color.b, color.a},
                           platform::render::Path::rect(area.x * scale, area.y * scale, area.width * scale,
                                                        area.height * scale));
    });
}

}  // namespace app
