/*
 * Builds the window's icon buttons, mode toggle and update button as nodes. Apart from
 * ring_around, each builder leaves its work to a K::dynamic lambda, which reads the theme, colour
 * or update status from State when it runs, not when the builder is called. Hover and press are
 * bound to State::controls under the control's id and reach the background and label callbacks as
 * flags. A click only runs the bound action, such as start_pick or toggle_panel.
 */
#include "app/controls.h"

#include <color/convert.h>
#include <ui/control.h>

#include "app/actions.h"
#include "app/eyedropper.h"
#include "app/icons.h"
#include "app/panel.h"
#include "app/update_text.h"

namespace app {

using K = ui::Builders<State>;
using platform::color::Rgba;

namespace {

// The icon's own hover and press colour: ±0.2 in OKLab lightness, unclamped.
Rgba icon_tint(Rgba color, bool hovered, bool depressed)
{
    // Press wins when both flags are set: a pressed icon gets -0.2 with the pointer still over it.
    if (!hovered && !depressed) return color;
    return platform::color::adjust_lightness(color, depressed ? -0.2f : 0.2f);
}

}  // namespace

// For a 30-pixel button with rounding 7, the negative pad gives a 31-pixel path with rounding 7.5.
// The stroke's inner edge then follows the fill's own curve of 7.
Node ring_around(ui::ViewId id, Rgba fill, Rgba ring, float corner_rounding)
{
    // The path runs half a pixel outside the edge: the 1-pixel stroke covers exactly the pixels around
    // the shape, which keeps every pixel of its own fill.
    return K::view(ui::rect(id).fill(fill).stroke(ring, 1).corner_rounding(corner_rounding + 0.5f)).finish().pad(-0.5f);
}

// The icon is captured as a view and copied into a string only when the label is built, so its
// characters must outlive the node. The literals in app::icons do.
Node app_button(std::string_view icon, Action action, ui::ViewId id, float icon_padding)
{
    return K::dynamic([icon, action, id, icon_padding](State& state, Context&) {
        const Rgba ink = state.theme_inverted(ThemeColor::Background);
        const Rgba fill = state.theme(ThemeColor::Control);
        const Rgba ring = state.theme(ThemeColor::Outline);
        // The default background plus a ring: hovered in the light theme the fill lightens to white, and
        // without the ring the button would vanish on a white swatch.
        return ui::Button<State>(id, ui::bind_control(&State::controls, id))
            .action(action)
            .background([id, fill, ring](State&, bool hovered, bool depressed) {
                // Every app_button runs this line, so the button's id is mixed in: two buttons get
                // different view ids even where ui::id() gives the same value. The ring keeps its
                // colour under the pointer.
                return ring_around(id ^ ui::id(), ui::interaction_tint(fill, hovered, depressed), ring, 7);
            })
            .label([icon, ink, id, icon_padding](State&, bool hovered, bool depressed) {
                return K::view(ui::svg(id ^ ui::id(), std::string(icon)).fill(icon_tint(ink, hovered, depressed)))
                    .finish()
                    .pad(icon_padding);
            })
            .finish()
            .height(30)
            .width(30);
    });
}

Node mode_toggle_button()
{
    return K::dynamic([](State& state, Context&) {
        // The knob shows the colour's mode.
        const auto in_oklch = [](const State& s) { return s.color().in(modes::oklch); };
        // The toggle is given no flag of its own: in_oklch reads the current colour, so a mode
        // changed elsewhere moves the knob too.
        return ui::Toggle<State>(control_id::mode, ui::bind_toggle(&State::controls, control_id::mode, in_oklch))
            .action(switch_mode)
            .on_fill(state.theme(ThemeColor::Outline))
            .off_fill(state.theme(ThemeColor::Control))
            .knob_fill(state.theme_inverted(ThemeColor::Background))
            .finish()
            .height(20)
            .width(40);
    });
}

Node pick_button()
{
    return K::dynamic([](State& state, Context&) {
        const Rgba hovered_ink = state.theme_inverted(ThemeColor::Background);
        const Rgba idle_ink = state.theme(ThemeColor::Highlight);
        // The background is an empty space, so hover shows only in the ink and a press not at all.
        return ui::Button<State>(control_id::pick, ui::bind_control(&State::controls, control_id::pick))
            .background([](State&, bool, bool) { return K::space().height(10).width(10); })
            .label([hovered_ink, idle_ink](State&, bool hovered, bool) {
                return K::view(ui::svg(ui::id(), std::string(icons::pipette)).fill(hovered ? hovered_ink : idle_ink))
                    .finish()
                    .width(10)
                    .height(10);
            })
            .action(start_pick)
            .finish()
            .height(10)
            .width(10);
    });
}

Node panel_button()
{
    return K::dynamic([](State& state, Context&) {
        const Rgba hovered_ink = state.theme_inverted(ThemeColor::Background);
        // The same whether the panel is shown or not: the window's own part looks the same beside it.
        const Rgba idle_ink = state.theme(ThemeColor::Highlight);
        return ui::Button<State>(control_id::panel, ui::bind_control(&State::controls, control_id::panel))
            .background([](State&, bool, bool) { return K::space().height(10).width(10); })
            .label([hovered_ink, idle_ink](State&, bool hovered, bool) {
                return K::view(ui::svg(ui::id(), std::string(icons::panel)).fill(hovered ? hovered_ink : idle_ink))
                    .finish()
                    .width(10)
                    .height(10);
            })
            .action(toggle_panel)
            .finish()
            .height(10)
            .width(10);
    });
}

Node update_button()
{
    return K::dynamic([](State& state, Context&) {
        // Copied out, so that the lock is held for this statement only and the label works from
        // its own copy.
        const update::UpdateStatus status = *state.update_status.lock_blocking();
        const Rgba hovered_ink = state.theme_inverted(ThemeColor::Background);
        const Rgba idle_ink = state.theme(ThemeColor::Highlight);
        // No width is set, unlike the other buttons: the text, and the room it needs, changes with
        // status and hover.
        return ui::Button<State>(control_id::update, ui::bind_control(&State::controls, control_id::update))
            .background([](State&, bool, bool) { return K::space().height(30).width(0); })
            .label([status, hovered_ink, idle_ink](State&, bool hovered, bool) {
                return K::view(ui::text(ui::id(), update_status_text(status, hovered))
                                   .font_size(13)
                                   .font_weight(400)
                                   .line_height(1)
                                   .fill(hovered ? hovered_ink : idle_ink))
                    .finish();
            })
            .action(click_update_button)
            .finish()
            .height(10);
    });
}

}  // namespace app
