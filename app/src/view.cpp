#include "app/app.h"

namespace app {

Node view()
{
    return layout::dynamic<State, AppState>([](State& state, AppState&) {
        return ui::view<State>(ui::rect(ui::id()).fill(state.theme(ThemeColor::Background))).finish().expand();
    });
}

}  // namespace app
