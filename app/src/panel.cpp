/*
 * Draws a side panel that widens the window and lists the current colour in several text forms,
 * with rows that can be copied and edited. toggle_panel starts a change of phase, panel_frame
 * completes it on later frames, and with_panel picks the layout from the phase and the window's
 * real width. A click on a row is noted by the field's binding and handled by the next build of
 * formats_tab, where a Context is at hand. Text typed in a row goes through typed_color into the
 * state. Short notices sit in slots that a spawned task empties later.
 */
#include "app/panel.h"

#include <algorithm>
#include <chrono>

#include <runtime/runtime.h>
#include <spdlog/spdlog.h>
#include <ui/control.h>
#include <ui/text_field.h>
#include <ui/view.h>

#include "app/actions.h"
#include "app/clipboard_text.h"
#include "app/colors.h"
#include "app/controls.h"
#include "app/icons.h"
#include "app/sliders.h"

namespace app {

using K = ui::Builders<State>;
using platform::color::Rgba;
using platform::shell::LogicalSize;
namespace runtime = platform::runtime;

namespace {

// These sizes also enter the sum in formats_tab that decides how many rows fit, so a changed
// height moves both the layout and the row count.
constexpr float padding = 10, row_height = 22, tab_height = 22, gamut_line_height = 16, name_width = 78;
// The row text's room at 12 pixels: longer texts end in an ellipsis (the field holds the whole text).
constexpr std::size_t text_room = 29;
constexpr auto copied_for = std::chrono::seconds(1);
constexpr auto message_for = std::chrono::seconds(2);

// The ids are hashed from fixed names at compile time, so a view keeps its id from one frame to
// the next. Per-row ids are made from such a base by XOR with the form's index.
constexpr ui::ViewId backdrop_id = ui::const_hash("app::panel_backdrop", 0, 0);
constexpr ui::ViewId edge_id = ui::const_hash("app::panel_edge", 0, 0);
constexpr ui::ViewId gamut_id = ui::const_hash("app::panel_gamut", 0, 0);
constexpr ui::ViewId names_id = ui::const_hash("app::panel_names", 0, 0);
constexpr ui::ViewId rows_id = ui::const_hash("app::panel_rows", 0, 0);

// An unknown preference counts as no wish for reduced motion, so the panel then glides.
bool reduced_motion(const Context& context) { return context.reduced_motion().value_or(false); }

// The window wide enough for the panel beside its own part (a window manager may take a moment to widen it).
bool wide(const Context& context) { return context.inner_size().width >= window_width + panel_width - 0.5; }

// Keyed by the index in forms::all, not by the row's place on screen, so a field keeps its
// identity when the list scrolls or shows other forms.
ui::ViewId field_id(std::size_t form) { return panel_id::fields ^ form; }

bool editing_a_row(const Context& context)
{
    // Goes through all the forms rather than the shown ones, so an edit is also found when its
    // form has left the visible rows.
    for (std::size_t form = 0; form < forms::all.size(); ++form)
        if (ui::text_field::is_edited(context, field_id(form))) return true;
    return false;
}

// Ends the closing of the panel: drops any row edit, resets the phase and gives back the width
// that toggle_panel added. Called at once under reduced motion, otherwise by panel_frame when the
// slide time is over.
void narrow(State& state, Context& context)
{
    if (editing_a_row(context)) context.end_editing();
    // With the flags and typed texts cleared, a panel opened again starts with no row in editing
    // and no leftover text to parse.
    for (auto& field : state.panel.fields) field.editing = false;
    state.panel.typed = {};
    state.panel.phase = PanelPhase::Closed;
    state.panel.closing_since.reset();
    // The minimum goes down before the size does, because the narrower size asked for next can lie
    // below the minimum that toggle_panel set for the open panel.
    context.set_min_inner_size(LogicalSize{window_width, window_height});
    const LogicalSize size = context.inner_size();
    // The user may have resized the window meanwhile, so the panel's width is taken off the
    // present size, and the result is kept at window_width or more.
    context.set_inner_size({std::max<double>(window_width, size.width - panel_width), size.height});
}

// The limit counts bytes and the ellipsis takes the last place: a text of 29 stays whole, one of
// 30 becomes its first 28 followed by the ellipsis.
std::string ellipsised(const std::string& text)
{
    if (text.size() <= text_room) return text;
    return text.substr(0, text_room - 1) + "\u2026";
}

// Waits, empties the slot and asks for a redraw, so that the next build reads the empty slot and
// drops the notice. The slot is passed by value: the task keeps hold of the one it was started
// for, even after the state has been given a new one.
template <class T>
runtime::Task<void> clear_later(runtime::Slot<std::optional<T>> slot, std::chrono::seconds after,
                                ui::RedrawTrigger redraw)
{
    co_await runtime::sleep(after);
    auto held = co_await slot.lock();
    held->reset();
    co_await redraw.trigger();
}

// Puts a message in place of the row's field for message_for. There is one such slot for the whole
// list, so a message for another row replaces the one showing.
void show_row_message(State& state, Context& context, std::size_t form, std::string message)
{
    // A slot of its own, so that this message's timer never clears a newer one.
    state.row_message = decltype(state.row_message)(std::optional(std::pair(form, std::move(message))));
    context.spawn(clear_later(state.row_message, message_for, context.redraw_trigger()));
}

void copy_form(State& state, Context& context, std::size_t form)
{
    // The text is made from the current colour at the moment of copying, so it is the whole text
    // and not the ellipsised one on screen.
    const std::string text = form_text(forms::all[form], state.color());
    // On failure the row must not say "Copied", so the function leaves before the slot is set and
    // just logs the reason.
    if (auto copied = context.set_clipboard_text(text); !copied.ok()) {
        spdlog::warn("failed to copy to clipboard: {}", copied.error().message);
        return;
    }
    // A fresh slot for each copy: when the same row is copied twice within a second, the first
    // timer empties the old slot and the second notice still gets its full time.
    state.copied_row = decltype(state.copied_row)(std::optional(form));
    context.spawn(clear_later(state.copied_row, copied_for, context.redraw_trigger()));
    context.request_redraw();
}

// Takes the request by value because the coroutine outlives the call that made it. The file is
// written inside runtime::blocking, and with no settings path nothing is written.
runtime::Task<void> save_settings_task(SettingsSaveRequest request, ui::RedrawTrigger redraw)
{
    // Errors are ignored: the next change writes again.
    auto write = [request = std::move(request)] {
        if (auto path = settings_path()) (void)write_settings(*path, request);
    };
    co_await runtime::blocking(std::move(write));
    co_await redraw.trigger();
}

// Switches the tab and saves the choice. The state's tab and the settings' copy are set together,
// since the save is made from the settings.
void choose_tab(State& state, Context& context, std::string_view name)
{
    // A click on the tab already chosen ends here, so it causes no write.
    if (state.panel.tab == name) return;
    state.panel.tab = std::string(name);
    state.settings.panel_tab = state.panel.tab;
    // The request is built now, with a copy of the settings and its sequence number, so the order
    // of numbers follows the order of clicks and not the order in which tasks get to run.
    context.spawn_finished_before_close(
        save_settings_task(make_settings_save_request(state.settings), context.redraw_trigger()));
}

// Takes over settings that were left in the slot, at most once for each load: the slot is emptied
// as they are taken, and later frames return early.
void apply_loaded_settings(State& state)
{
    std::optional<LoadedSettings> loaded;
    {
        // The inner scope releases the lock before the logging and the changes to the state below.
        auto held = state.loaded_settings.lock_blocking();
        if (!*held) return;
        loaded = std::move(**held);
        held->reset();
    }
    if (!loaded->message.empty()) spdlog::warn("{}", loaded->message);
    state.settings = std::move(loaded->settings);
    // A tab name that matches none shows the first tab, but state.settings keeps the name as
    // loaded. A later save then writes it back, unless the user has chosen another tab by then.
    const auto known = std::ranges::find(panel_tabs, state.settings.panel_tab, &PanelTab::name);
    state.panel.tab = known != std::end(panel_tabs) ? known->name : panel_tabs[0].name;
}

// A row's text was clicked: copied, and the field its click opened edits the whole text, selected, so that
// typing or pasting replaces it.
void take_row_click(State& state, Context& context)
{
    // The exchange clears the note, so one click is handled by one build and does not copy again
    // on the next.
    const auto form = std::exchange(state.panel.clicked_row, std::nullopt);
    if (!form) return;
    copy_form(state, context, *form);
    // The copy above stands in either case; the text is replaced just when this row's field really
    // is the one being edited, as the engine belongs to whichever field that is.
    if (!ui::text_field::is_edited(context, field_id(*form))) return;
    auto& engine = context.editing->editor.engine;
    engine.set_text(form_text(forms::all[*form], state.color()));
    engine.select_all();
}

// A text means a key changed the field and is merely remembered. An empty optional means editing
// has ended, and the last remembered text is then parsed and applied.
void row_edited(State& state, Context& context, std::size_t form, std::optional<std::string> text)
{
    if (text) {
        state.panel.typed[form] = std::move(*text);
        return;
    }
    // Taking the text out leaves the entry empty, so the next edit of this row cannot pick up what
    // was typed in this one.
    const auto typed = std::exchange(state.panel.typed[form], std::nullopt);
    if (!typed) return;  // ended without a key pressed
    // A failed parse leaves the colour as it was and shows the reason in the row.
    auto color = typed_color(*typed, state.mode());
    if (color.ok())
        state.change(color.value(), ColorChange::Paste);
    else
        show_row_message(state, context, form, color.error().message);
}

ui::TextFieldStyle row_field_style(const State& state)
{
    // The component fields' look, smaller and aligned as text reads.
    ui::TextFieldStyle style = component_field_style(state);
    style.font_size = 12;
    // component_field_style centres its text; a default-made style gives back the field's ordinary
    // alignment.
    style.align = ui::TextFieldStyle{}.align;
    style.corner_rounding = 4;
    style.padding = 4;
    return style;
}

// The field shows the ellipsised text; a click that opens it asks for the whole text (take_row_click).
ui::Binding<State, ui::TextState> row_binding(std::size_t form, std::string shown)
{
    // The getter gives the stored text while the field is being edited and the shortened one
    // otherwise, so the row follows the colour until it is opened.
    return {[form, shown = std::move(shown)](State& s) {
                const ui::TextState& field = s.panel.fields[form];
                return ui::TextState{field.editing ? field.text : shown, field.editing};
            },
            [form](State& s, ui::TextState value) {
                auto& field = s.panel.fields[form];
                // The change from not editing to editing is the click, so it must be tested before
                // the new value overwrites the old flag. The setter has no Context and cannot copy
                // by itself, hence the note for take_row_click.
                if (value.editing && !field.editing) s.panel.clicked_row = form;
                field = std::move(value);
            }};
}

// A square icon button of row_height on each side, with a transparent background. Its colours are
// read from the theme inside the dynamic builder, so they are picked anew when it runs.
Node small_button(std::string_view icon, ui::ViewId id, std::function<void(State&, Context&)> action)
{
    return K::dynamic([icon, id, action = std::move(action)](State& state, Context&) {
        const Rgba hovered_ink = state.theme_inverted(ThemeColor::Background);
        const Rgba idle_ink = state.theme(ThemeColor::Highlight);
        return ui::Button<State>(id, ui::bind_control(&State::controls, id))
            .background([id](State&, bool, bool) {
                return K::view(ui::rect(id ^ ui::id()).fill({0, 0, 0, 0})).finish();
            })
            .label([icon, id, hovered_ink, idle_ink](State&, bool hovered, bool) {
                return K::view(ui::svg(id ^ ui::id(), std::string(icon)).fill(hovered ? hovered_ink : idle_ink))
                    .finish()
                    .pad(3);
            })
            .action(action)
            .finish()
            .width(row_height)
            .height(row_height);
    });
}

// Builds one row: name, field or message, and copy button. The form is an index into forms::all,
// and the ids and handlers of the row are all derived from it.
Node form_row(State& state, std::size_t form, const std::string& text, const ui::TextFieldStyle& style,
              const std::optional<std::size_t>& copied,
              const std::optional<std::pair<std::size_t, std::string>>& message)
{
    const Rgba ink = state.theme_inverted(ThemeColor::Background);
    const Rgba quiet = state.theme(ThemeColor::Highlight);
    // An empty optional compares unequal to any index, so without a recent copy no row is
    // confirming.
    const bool confirming = copied == form;
    const std::string_view name = confirming ? "Copied" : forms::all[form].name;
    auto label = K::view(ui::text(names_id ^ form, std::string(name))
                             .font_size(12)
                             .font_weight(confirming ? 600 : 400)
                             .line_height(1)
                             .align(platform::text::Alignment::Start)
                             .fill(confirming ? ink : quiet))
                     .finish();
    // The fixed width keeps the fields aligned, whatever the length of the name and also while it
    // reads "Copied".
    label = K::row(std::move(label), K::space().height(0)).width(name_width);
    Node middle;
    if (message && message->first == form)
        middle =
            K::view(ui::text(rows_id ^ form, message->second).font_size(12).font_weight(500).line_height(1).fill(ink))
                .finish()
                .x_align(layout::XAlign::Leading);
    else
        middle = ui::TextField<State>(field_id(form), row_binding(form, ellipsised(text)))
                     .style(style)
                     .on_edit([form](State& s, Context& context, std::optional<std::string> typed) {
                         row_edited(s, context, form, std::move(typed));
                     })
                     .finish();
    auto copy = small_button(icons::copy, panel_id::copies ^ form,
                             [form](State& s, Context& context) { copy_form(s, context, form); });
    return K::row_spaced(6, std::move(label), std::move(middle), K::space().height(0), std::move(copy))
        .height(row_height);
}

// Names the smallest of the three gamuts that holds the colour. The tests run from the narrowest
// to the widest, so the first one that passes gives the answer.
std::string gamut_text(const ColorValue& color)
{
    if (in_srgb(color)) return "in sRGB";
    std::string text = "outside sRGB \u2014 mapped";
    if (in_display_p3(color)) return text + "; fits display-p3";
    // Short enough for the panel's width at its longest; rec2020 holds display-p3, so "beyond rec2020" says both.
    if (in_rec2020(color)) return text + "; fits rec2020";
    return text + "; beyond rec2020";
}

Node tab_strip(State& state)
{
    std::vector<Node> tabs;
    for (std::size_t i = 0; i < std::size(panel_tabs); ++i) {
        const PanelTab& tab = panel_tabs[i];
        const bool chosen = state.panel.tab == tab.name;
        const Rgba ink = chosen ? state.theme_inverted(ThemeColor::Background) : state.theme(ThemeColor::Highlight);
        const ui::ViewId id = panel_id::tabs ^ i;
        tabs.push_back(
            ui::Button<State>(id, ui::bind_control(&State::controls, id))
                .background([id, chosen, ink](State&, bool, bool) {
                    // The line is there for every tab and is transparent under those not chosen,
                    // so the choice changes the colour and not the layout.
                    auto line =
                        K::view(ui::rect(id ^ ui::id()).fill(chosen ? ink : Rgba{0, 0, 0, 0})).finish().height(2);
                    return K::column(K::space(), std::move(line));
                })
                .label([id, ink, title = tab.title](State&, bool, bool) {
                    return K::view(ui::text(id ^ ui::id(), std::string(title))
                                       .font_size(13)
                                       .font_weight(600)
                                       .line_height(1)
                                       .fill(ink))
                        .finish();
                })
                .action([name = tab.name](State& s, Context& context) { choose_tab(s, context, name); })
                .finish()
                .width(72)
                .height(tab_height));
    }
    tabs.push_back(K::space().height(0));
    return K::row_spaced(14, std::move(tabs));
}

Node panel_content(State& state, Context& context)
{
    // The first tab is the fallback for a name that matches none, so the pointer is never null.
    const PanelTab* tab = &panel_tabs[0];
    for (const PanelTab& each : panel_tabs)
        if (each.name == state.panel.tab) tab = &each;
    auto edge = K::view(ui::rect(edge_id).fill(state.theme(ThemeColor::Outline))).finish().width(1);
    auto body = K::column_spaced(8, tab_strip(state), tab->content()).pad(padding);
    (void)context;
    // The XOR gives this rectangle an id different from the backdrop that with_panel draws in the
    // same frame.
    return K::stack(K::view(ui::rect(backdrop_id ^ 1).fill(state.theme(ThemeColor::Background))).finish(),
                    K::row(std::move(edge), std::move(body)));
}

}  // namespace

// True from the first toggle until narrow has run, thus also while the panel is still sliding in
// or out.
bool panel_shown(const State& state) { return state.panel.phase != PanelPhase::Closed; }

Node formats_tab()
{
    return K::dynamic([](State& state, Context& context) {
        // Must come before the fields are built below: it puts the whole text into the editor that
        // the clicked row opened.
        take_row_click(state, context);
        const auto texts = form_texts(state.color());
        const auto shown = shown_forms(state);
        // The value is copied and the lock released at the end of the statement, so neither slot
        // is locked while the rows are built.
        const std::optional<std::size_t> copied = *state.copied_row.lock_blocking();
        const auto message = *state.row_message.lock_blocking();
        const ui::TextFieldStyle style = row_field_style(state);

        // As many rows as the window's height holds, from the scrolled-to one.
        const double room = context.inner_size().height - 2 * padding - tab_height - 8 - gamut_line_height - 6;
        // The room subtracts the paddings, gaps and lines above the rows, here and in
        // panel_content. A height of 300 leaves 300 - 20 - 22 - 8 - 16 - 6 = 228, and 228 / 26
        // gives 8 rows. A tiny window still gets one row.
        const std::size_t fit = std::max<std::size_t>(1, std::size_t(std::max(0.0, room) / (row_height + 4)));
        std::size_t& first = state.panel.first_row;
        // Pulls the position back when the window grows or fewer forms are shown. With 12 forms
        // and room for 8 the last valid start is 4; with room for 12 it is 0. The comparison keeps
        // the unsigned subtraction from wrapping.
        first = std::min(first, shown.size() > fit ? shown.size() - fit : 0);

        std::vector<Node> rows;
        for (std::size_t i = first; i < std::min(shown.size(), first + fit); ++i)
            rows.push_back(form_row(state, shown[i], texts[shown[i]], style, copied, message));
        rows.push_back(K::space().height(0));
        auto gamut = K::view(ui::text(gamut_id, gamut_text(state.color()))
                                 .font_size(12)
                                 .font_weight(400)
                                 .line_height(1)
                                 .fill(state.theme(ThemeColor::Highlight)))
                         .finish()
                         .x_align(layout::XAlign::Leading)
                         .height(gamut_line_height);
        auto list = K::column_spaced(4, std::move(rows));
        // The wheel scrolls the rows a row at a time.
        auto wheel = K::view(ui::rect(rows_id).fill({0, 0, 0, 0}))
                         .on_scroll([count = shown.size(), fit](State& s, Context& context, float, float dy) {
                             std::size_t& at = s.panel.first_row;
                             // Stops when the last form is in view: with 12 forms and 8 rows, 3
                             // may become 4, but 4 + 8 is no longer below 12.
                             if (dy < 0 && at + fit < count) ++at;
                             if (dy > 0 && at > 0) --at;
                             context.request_redraw();
                         })
                         .finish();
        return K::column_spaced(6, std::move(gamut), K::stack(std::move(wheel), std::move(list)));
    });
}

// Puts the panel beside the main view. Without the width for both, the main view is returned
// alone, which also covers the frames in which the window has yet to widen.
Node with_panel(State& state, Context& context, Node main)
{
    if (!wide(context)) return main;
    const bool out = state.panel.phase == PanelPhase::Open;
    auto panel = panel_content(state, context).width(panel_width);
    // Behind the window's own part until it glides out: its right edge where the window's own part ends.
    auto placed = out ? K::row(K::space(), std::move(panel))
                      : K::row(K::space(), std::move(panel), K::space().width(panel_width));
    auto backdrop = K::view(ui::rect(backdrop_id).fill(state.theme(ThemeColor::Background))).finish();
    // The main view is stacked last and so covers the panel while that lies behind it. Its padding
    // of panel_width keeps it to the window's own part in both placements.
    return K::stack(std::move(backdrop), std::move(placed), std::move(main).pad(0, panel_width, 0, 0));
}

// Changes the phase and, on opening, the window's size. A toggle during a transition reverses it:
// Closing goes back to Open, and Opening goes to Closing.
void toggle_panel(State& state, Context& context)
{
    PanelState& panel = state.panel;
    switch (panel.phase) {
    case PanelPhase::Closed: {
        const LogicalSize size = context.inner_size();
        // The window grows before its minimum does, the reverse of the order in narrow, so the
        // size in force does not lie below the minimum.
        context.set_inner_size({size.width + panel_width, size.height});
        context.set_min_inner_size(LogicalSize{window_width + panel_width, window_height});
        panel.phase = reduced_motion(context) ? PanelPhase::Open : PanelPhase::Opening;
        break;
    }
    case PanelPhase::Closing:
        panel.phase = PanelPhase::Open;  // back out from where it is
        // Without this reset the next closing would count from the old start and could narrow the
        // window before its slide is over.
        panel.closing_since.reset();
        break;
    case PanelPhase::Opening:
    case PanelPhase::Open:
        if (reduced_motion(context))
            narrow(state, context);
        else
            panel.phase = PanelPhase::Closing;
        break;
    }
    context.request_redraw();
}

// Meant to run on each frame: it takes in loaded settings and moves Opening and Closing on. Both
// phases ask for further frames, since no input may come to cause them.
void panel_frame(State& state, Context& context)
{
    apply_loaded_settings(state);
    PanelState& panel = state.panel;
    if (panel.phase == PanelPhase::Opening) {
        // Laid out behind the window's own part in this frame; the next one glides it out.
        if (wide(context)) panel.phase = PanelPhase::Open;
        context.keep_animating();
    } else if (panel.phase == PanelPhase::Closing) {
        // The time starts at the first frame that sees the closing, not at the toggle, so the
        // slide gets its full length from there.
        if (!panel.closing_since) panel.closing_since = context.now();
        if (context.now() - *panel.closing_since >= std::chrono::duration<float, std::milli>(panel_slide_ms))
            narrow(state, context);
        else
            context.keep_animating();
    }
}

// Turns the names in the settings into indices in forms::all, in the order of the settings.
// Unknown names are skipped and a repeated one counts once, so B, unknown, A, B gives the indices
// of B and A. If nothing is left, all the forms are shown.
std::vector<std::size_t> shown_forms(const State& state)
{
    std::vector<std::size_t> shown;
    for (const std::string& name : state.settings.shown_forms)
        if (const CopyForm* form = find_form(name)) {
            // Relies on find_form returning a pointer into forms::all, as the difference of the
            // two pointers is the index.
            const auto index = std::size_t(form - forms::all.data());
            if (std::ranges::find(shown, index) == shown.end()) shown.push_back(index);
        }
    if (shown.empty())
        for (std::size_t i = 0; i < forms::all.size(); ++i) shown.push_back(i);
    return shown;
}

// The row is a position in the shown list, counted from its start and not from the scrolled-to
// row. One past the end does nothing.
void copy_shown_form(State& state, Context& context, std::size_t row)
{
    const auto shown = shown_forms(state);
    if (row < shown.size()) copy_form(state, context, shown[row]);
}

// Parses a typed colour and converts it to the given mode. Spaces around it are dropped, and a
// text that fails is tried again with "#" in front, so "ff8800" is read as "#ff8800".
platform::Result<ColorValue> typed_color(std::string_view text, const ColorMode& mode)
{
    const std::string_view trimmed = trim_white_space(text);
    auto parsed = platform::color::parse(trimmed);
    if (!parsed) parsed = platform::color::parse("#" + std::string(trimmed));  // a bare hex value
    if (!parsed) return platform::Error{"Color parsing failed"};
    // A colour in the space of one of the modes keeps its components and goes straight to in_mode.
    // Others take the way through sRGB, and fail if there is no conversion to it.
    for (const ColorMode* each : modes::all)
        if (each->space == parsed->space) return in_mode(ColorValue{each, parsed->components}, mode);
    const auto srgb = platform::color::to_srgb(*parsed);
    if (!srgb) return platform::Error{"Unsupported color space"};
    return in_mode(ColorValue::rgb(srgb->r, srgb->g, srgb->b, srgb->a), mode);
}

}  // namespace app
