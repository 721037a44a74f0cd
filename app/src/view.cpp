#include "app/view.h"

#include <ui/view.h>

#include <cmath>

#include <render/path.h>

#include "app/actions.h"
#include "app/colors.h"
#include "app/controls.h"
#include "app/eyedropper.h"
#include "app/icons.h"
#include "app/keys.h"
#include "app/panel.h"
#include "app/sliders.h"

namespace app {

using K = ui::Builders<State>;
using platform::color::Rgba;

namespace {

Node space_of_height_zero() { return K::space().height(0); }

constexpr float magnified = 5;  // logical pixels per screen pixel

// The screen around the pointer while a pick runs, drawn in our own window: the picker reads the screen and
// has no window of its own near the pointer (one there would be read with the screen). The pixel that will
// be picked is outlined in the swatch's text colour, ringed in its opposite.
Node magnifier(const platform::screen_pick::Magnifier& pixels, Rgba ink)
{
    const float side = float(pixels.size) * magnified;
    return K::draw([pixels, ink](layout::Area area, State&, Context& context) {
               namespace render = platform::render;
               ui::DrawContext draw = context.draw_context();
               // On whole pixels, so that neighbouring squares meet without a seam.
               const auto at = render::Affine::translate(std::round(area.x), std::round(area.y));
               for (int row = 0; row < pixels.size; ++row)
                   for (int column = 0; column < pixels.size; ++column) {
                       const auto p = pixels.at(column, row);
                       if (p.a == 0) continue;  // past the screen's edge
                       draw.fill(render::Path::rect(column * magnified, row * magnified, magnified, magnified),
                                 {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, 1}, at);
                   }
               const double middle = (pixels.size / 2) * magnified;
               const Rgba ring{1 - ink.r, 1 - ink.g, 1 - ink.b, 1};
               render::StrokeStyle thin;
               thin.width = 1;
               draw.stroke(render::Path::rect(middle - 1, middle - 1, magnified + 2, magnified + 2), thin, ring, at);
               draw.stroke(render::Path::rect(middle, middle, magnified, magnified), thin, ink, at);
               draw.stroke(render::Path::rect(-0.5, -0.5, area.width + 1, area.height + 1), thin, ink, at);
           })
        .width(side)
        .height(side);
}

Node swatch(State& state)
{
    const Rgba shown = display_color(state.color());
    const Rgba ink = swatch_text_color(state.color());

    auto rectangle =
        K::view(ui::rect(ui::id()).fill(shown).corner_rounding(10).stroke(state.theme(ThemeColor::Outline), 1))
            .finish();
    auto color_text =
        K::view(ui::text(ui::id(), state.text()).font_size(state.mode().text_size).font_weight(700).fill(ink)).finish();
    if (const auto* pixels = pick_magnifier(state))
        color_text = K::row_spaced(12, magnifier(*pixels, ink), std::move(color_text));

    auto mode_label = K::view(ui::text(ui::id(), "oklch").font_size(14).font_weight(600).fill(ink)).finish();
    auto upper_row = K::row_spaced(
        10, app_button(state.dark_mode ? icons::sun : icons::moon, toggle_theme, control_id::theme, 6),
        space_of_height_zero(), K::row(std::move(mode_label), K::space().height(0).width(5), mode_toggle_button()));

    std::optional<std::string> message = *state.error.lock_blocking();
    auto error_text =
        message ? K::view(ui::text(ui::id(), std::move(*message)).font_size(14).font_weight(400).fill(ink)).finish()
                : K::empty();
    auto lower_row = K::row_spaced(10, app_button(icons::clipboard, paste_color, control_id::paste, 6),
                                   space_of_height_zero(), std::move(error_text), space_of_height_zero(),
                                   app_button(icons::copy, copy_color, control_id::copy, 8));

    auto controls = K::column(std::move(upper_row), K::space(), std::move(lower_row)).pad(5);
    return K::stack(std::move(rectangle), std::move(color_text), std::move(controls));
}

}  // namespace

Node main_view(State& state, Context&)
{
    // Drawn first, so its key handler sees each key before the component fields do (app/keys.h).
    auto background =
        K::view(ui::rect(ui::id()).fill(state.theme(ThemeColor::Background))).on_key(key_pressed).finish();
    // The panel button sits in the bar's empty middle, so nothing there moves.
    auto top_bar =
        K::row(pick_button(), K::space().width(10).height(0), panel_button(), space_of_height_zero(), update_button());
    auto content = K::column_spaced(10, std::move(top_bar), swatch(state), color_component_sliders()).pad(10);
    return K::stack(std::move(background), std::move(content).pad(0, 0, 5, 0));
}

Node window_view(State& state, Context& context)
{
    auto main = main_view(state, context);
    if (!panel_shown(state)) return main;
    return with_panel(state, context, std::move(main));
}

Node view()
{
    return K::dynamic([](State& state, Context& context) {
        // A running pick is heard first, so the frame its waker asked for shows what it brought.
        poll_pick(state, context);
        return window_view(state, context);
    });
}

}  // namespace app
