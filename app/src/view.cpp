// The window's tree: the background, the swatch with its text and the four controls over its corners,
// the update button above it and the component sliders below.
#include "app/view.h"

#include <ui/view.h>

#include "app/actions.h"
#include "app/colors.h"
#include "app/icons.h"

namespace app {

using K = ui::Builders<State>;
using platform::color::Rgba;

namespace {

Node space_of_height_zero() { return K::space().height(0); }

Node swatch(State& state)
{
    const Rgba shown = display_color(state.color);
    const Rgba ink = swatch_text_color(state.color);

    auto rectangle =
        K::view(ui::rect(ui::id()).fill(shown).corner_rounding(10).stroke(state.theme(ThemeColor::Outline), 1))
            .finish();
    auto color_text =
        K::view(ui::text(ui::id(), state.text).size(state.oklch_mode ? 25 : 30).weight(700).fill(ink)).finish();

    auto mode_label = K::view(ui::text(ui::id(), "oklch").size(14).weight(600).fill(ink)).finish();
    auto upper_row = K::row_spaced(
        10,
        app_button(bind(&State::theme_button), state.dark_mode ? icons::sun : icons::moon, toggle_theme, ui::id(), 6),
        space_of_height_zero(), K::row(std::move(mode_label), K::space().height(0).width(5), mode_toggle_button()));

    std::optional<std::string> message = *state.error.lock_blocking();
    auto error_text =
        message ? K::view(ui::text(ui::id(), std::move(*message)).size(14).weight(400).fill(ink)).finish() : K::empty();
    auto lower_row =
        K::row_spaced(10, app_button(bind(&State::paste_button), icons::clipboard, paste_color, ui::id(), 6),
                      space_of_height_zero(), std::move(error_text), space_of_height_zero(),
                      app_button(bind(&State::copy_button), icons::copy, copy_color, ui::id(), 8));

    auto controls = K::column(std::move(upper_row), K::space(), std::move(lower_row)).pad(5);
    return K::stack(std::move(rectangle), std::move(color_text), std::move(controls));
}

}  // namespace

Node main_view(State& state, AppState&)
{
    auto background = K::view(ui::rect(ui::id()).fill(state.theme(ThemeColor::Background))).finish();
    auto content =
        K::column_spaced(10, K::row(space_of_height_zero(), update_button()), swatch(state), color_component_sliders())
            .pad(10);
    return K::stack(std::move(background), std::move(content).pad(0, 0, 5, 0));
}

Node view() { return K::dynamic(main_view); }

}  // namespace app
