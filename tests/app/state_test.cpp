#include <app/state.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using app::ColorChange;
using app::ColorValue;
using app::State;
using app::ThemeColor;

State state_with(ColorValue color)
{
    State state;
    state.change(color, ColorChange::Load);
    return state;
}

// The mode switch as the toggle makes it.
void switch_to(State& state, const app::ColorMode& mode)
{
    state.change(app::in_mode(state.color(), mode), ColorChange::Mode);
}

TEST(StateText, FormatsTwoDecimalsHalfToEvenAndTruncatedHexBytes)
{
    struct Case {
        ColorValue color;
        std::string text;
    };
    const std::vector<Case> cases = {
        {ColorValue::oklch(1, 0, 0), "oklch(1.00 0.00 0)"},
        {ColorValue::oklch(0.7f, 0.15f, 120.4f), "oklch(0.70 0.15 120)"},
        // Ties are broken to even on the float's exact value: 0.125 and 2.5 are exact ties,
        // 0.015f lies just below 0.015 and 0.025f just above 0.025.
        {ColorValue::oklch(0.125f, 0.375f, 2.5f), "oklch(0.12 0.38 2)"},
        {ColorValue::oklch(0.015f, 0.025f, 3.5f), "oklch(0.01 0.03 4)"},
        {ColorValue::oklch(1.5f, 0.8f, 359.6f), "oklch(1.50 0.80 360)"},  // written as they are, unclamped
        {ColorValue::oklch(0.5f, 0, 1e7f), "oklch(0.50 0.00 10000000)"},  // never an exponent
        {ColorValue::rgb(1, 0x88 / 255.0f, 0), "#ff8800"},
        {ColorValue::rgb(0.5f, 0.999f, 0.001f), "#7ffe00"},
        {ColorValue::rgb(1.5f, -0.2f, 0.0035f), "#ff0000"},
        {ColorValue::rgb(NAN, INFINITY, -INFINITY), "#00ff00"},
    };
    for (const auto& c : cases) EXPECT_EQ(state_with(c.color).text(), c.text);
}

TEST(StateComponents, StepClampAndWrapHue)
{
    struct Case {
        ColorValue start;
        std::size_t index;
        float d;
        std::size_t checked;
        float expected;
    };
    const std::vector<Case> cases = {
        {ColorValue::rgb(0.5f, 0, 0), 0, 100, 0, 0.6f},
        {ColorValue::rgb(0.5f, 0, 0), 0, -1000, 0, 0},
        {ColorValue::rgb(0, 0.5f, 0), 1, 1000, 1, 1},
        {ColorValue::rgb(0, 0, 0, 0.5f), 3, 100, 3, 0.6f},  // alpha steps too in RGB
        {ColorValue::oklch(0.5f, 0, 0), 0, 250, 0, 0.75f},
        {ColorValue::oklch(0.5f, 0, 0), 0, 900, 0, 1},
        {ColorValue::oklch(0.5f, 0.1f, 0), 1, 100, 1, 0.15f},
        {ColorValue::oklch(0.5f, 0.8f, 0), 1, 1, 1, 0.5f},  // parsed chroma above the range is pulled in
        {ColorValue::oklch(0.5f, 0.1f, 0), 1, -300, 1, 0},
        {ColorValue::oklch(0.5f, 0, 359.9f), 2, 1, 2, 0.4f},
        {ColorValue::oklch(0.5f, 0, 0.2f), 2, -1, 2, 359.7f},
        {ColorValue::oklch(0.5f, 0, 10), 2, -740, 2, 0},
        {ColorValue::oklch(0.5f, 0, 100), 2, 1440, 2, 460},      // one wrap only
        {ColorValue::oklch(0.5f, 0, 0, 0.5f), 3, 100, 3, 0.5f},  // OKLCH alpha is not a component
    };
    for (const auto& c : cases) {
        State state = state_with(c.start);
        state.change(app::step_component(state.color(), c.index, c.d), ColorChange::Dragging);
        EXPECT_NEAR(state.color().components[c.checked], c.expected, 1e-4)
            << "index " << c.index << " d " << c.d << " from " << c.start.components[c.checked];
    }
}

TEST(StateComponentsDeathTest, RgbIndexAboveAlphaIsAProgrammingError)
{
    EXPECT_DEATH((void)app::step_component(ColorValue::rgb(0, 0, 0), 4, 1), "out of range");
}

// The program's one fatal path: the message on standard error and exit status 1, with no core dump.
TEST(StateComponentsDeathTest, StopsThroughTheFatalPath)
{
    EXPECT_EXIT((void)app::step_component(ColorValue::rgb(0, 0, 0), 7, 1), testing::ExitedWithCode(1),
                "^update_component: RGB component index out of range: 7\n$");
}

TEST(StateComponents, ClampFollowsModeAndLeavesAlpha)
{
    // The end of an edit clamps.
    State state = state_with(ColorValue::oklch(1.5f, 0.8f, 360, 7));
    state.change(state.color(), ColorChange::Edit);
    EXPECT_EQ(state.color(), ColorValue::oklch(1, 0.5f, 360, 7));
    state.change(ColorValue::oklch(-1, -1, -1, -7), ColorChange::Edit);
    EXPECT_EQ(state.color(), ColorValue::oklch(0, 0, 0, -7));
    state.change(ColorValue::rgb(-1, 2, 0.5f, 3), ColorChange::Edit);
    EXPECT_EQ(state.color(), ColorValue::rgb(0, 1, 0.5f, 3));
}

TEST(StateParse, SpacesRetryAndErrors)
{
    struct Case {
        std::string input;
        std::optional<std::string> error;
        std::string text;  // of the colour parsed
    };
    const std::vector<Case> cases = {
        {"ff8800", std::nullopt, "#ff8800"},  // bare hex through the "#" retry
        {"add", std::nullopt, "#aadddd"},     // a word that is also hex
        {"#FF8800", std::nullopt, "#ff8800"},
        {"rgb(255 136 0)", std::nullopt, "#ff8800"},
        {"Tomato", std::nullopt, "#ff6347"},
        {"color(srgb 1 0.5 0)", std::nullopt, "#ff7f00"},
        {"oklch(0.5 0.8 30)", std::nullopt, "oklch(0.50 0.80 30)"},
        {"hsl(0 100% 50%)", "Unsupported color space", ""},
        {"lab(50 0 0)", "Unsupported color space", ""},
        {"color(display-p3 1 0 0)", "Unsupported color space", ""},
        {"banana", "Color parsing failed", ""},
        {"", "Color parsing failed", ""},
        {"#ff8800", std::nullopt, "#ff8800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto parsed = app::parse_color(c.input);
        if (c.error) {
            ASSERT_FALSE(parsed.ok());
            EXPECT_EQ(parsed.error().message, *c.error);
            continue;
        }
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(app::color_text(*parsed), c.text);
    }
}

TEST(StateParse, HexAndRgbGiveTheSameColourWithAlphaCarried)
{
    const auto hex = app::parse_color("#FF880080");
    const auto rgb = app::parse_color("rgb(255 136 0 / 0.50196078)");
    ASSERT_TRUE(hex.ok() && rgb.ok());
    EXPECT_EQ(hex->components[0], rgb->components[0]);
    EXPECT_EQ(hex->components[1], rgb->components[1]);
    EXPECT_NEAR(hex->alpha(), 128 / 255.0f, 1e-7);
    EXPECT_TRUE(hex->in(app::modes::rgb));
}

// What a user sees is the hex text: every colour must come back with the same text, and stay so
// however often the mode is switched (each switch back snaps to the exact byte values).
TEST(StateMode, EveryColourKeepsItsHexTextThroughOklchAndBack)
{
    // Slices of the 2^24 colours on every core: the check is cheap but there are many.
    const int slices = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::vector<std::string>> failures(std::size_t(slices), std::vector<std::string>{});
    std::vector<std::thread> threads;
    for (int slice = 0; slice < slices; ++slice)
        threads.emplace_back([slice, slices, &failures] {
            static constexpr char hex[] = "0123456789abcdef";
            State state;
            std::string expected = "#000000";
            for (int rgb = slice; rgb < (1 << 24); rgb += slices) {
                const int bytes[3] = {rgb >> 16, (rgb >> 8) & 255, rgb & 255};
                for (int i = 0; i < 3; ++i) {
                    expected[std::size_t(1 + 2 * i)] = hex[bytes[i] >> 4];
                    expected[std::size_t(2 + 2 * i)] = hex[bytes[i] & 15];
                }
                state.change(ColorValue::rgb(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, 0.25f),
                             ColorChange::Load);
                switch_to(state, app::modes::oklch);
                switch_to(state, app::modes::rgb);
                if (state.text() != expected || state.color().alpha() != 0.25f)
                    failures[std::size_t(slice)].push_back(expected + " came back as " + state.text());
            }
        });
    std::size_t changed = 0;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        threads[i].join();
        changed += failures[i].size();
        for (std::size_t k = 0; k < std::min<std::size_t>(3, failures[i].size()); ++k) ADD_FAILURE() << failures[i][k];
    }
    EXPECT_EQ(changed, 0u);
}

TEST(StateMode, RepeatedSwitchesAndRestartsDoNotDrift)
{
    for (const char* start : {"#808080", "#ffffff", "#3366aa", "#010203", "#fe7f01", "#00ff00"}) {
        State state = state_with(*app::parse_color(start));
        for (int cycle = 0; cycle < 10; ++cycle) {
            switch_to(state, app::modes::oklch);
            switch_to(state, app::modes::rgb);
            // A restart in RGB mode reads back the saved text.
            state = state_with(*app::parse_color(state.text()));
        }
        EXPECT_EQ(state.text(), start);
        EXPECT_EQ(state.color().components[0] * 255, std::round(state.color().components[0] * 255));
    }
}

// What a pasted text with an odd hue or a signed zero shows on the swatch.
TEST(StateText, PastedHuesAndZerosAsShown)
{
    const std::pair<const char*, const char*> cases[] = {
        {"oklch(0.7 0.15 -90deg)", "oklch(0.70 0.15 270)"}, {"oklch(0.5 0.1 450)", "oklch(0.50 0.10 90)"},
        {"oklch(0.5 0.1 360)", "oklch(0.50 0.10 0)"},       {"oklch(-0 -0 -0)", "oklch(0.00 0.00 0)"},
        {"oklch(0.5 0.1 -0.4)", "oklch(0.50 0.10 360)"},
    };
    for (auto [pasted, shown] : cases) {
        const auto parsed = app::parse_color(pasted);
        ASSERT_TRUE(parsed.ok()) << pasted;
        State state;
        state.change(*parsed, ColorChange::Paste);
        EXPECT_EQ(state.text(), shown) << pasted;
        state.change(state.color(), ColorChange::Edit);  // the end of an edit keeps the hue where it is
        EXPECT_EQ(state.text(), shown) << pasted;
    }
    const State huge = state_with(*app::parse_color("oklch(0.5 0.1 1e30)"));
    EXPECT_LE(huge.text().size(), std::string("oklch(0.50 0.10 360)").size()) << huge.text();
    for (float zero : {-0.0f, -0.001f, -1e-30f}) {
        EXPECT_EQ(state_with(ColorValue::oklch(zero, zero, -0.2f)).text(), "oklch(0.00 0.00 0)") << zero;
    }
}

TEST(StateText, ValuesOffByteBoundariesStillTruncate)
{
    const std::pair<float, const char*> cases[] = {
        {0.5f, "7f"}, {0.999f, "fe"}, {254.99f / 255, "fe"}, {1 / 255.0f, "01"}, {0.0035f, "00"}, {0.999999f, "ff"},
    };
    for (auto [channel, byte] : cases)
        EXPECT_EQ(state_with(ColorValue::rgb(channel, 0, 0)).text().substr(1, 2), byte) << channel;
}

TEST(StateMode, OutOfGamutOklchClipsToSrgbAndSwitchingToTheSameModeKeepsTheColour)
{
    State state = state_with(ColorValue::oklch(0.7f, 0.4f, 150, 0.5f));
    switch_to(state, app::modes::oklch);
    EXPECT_EQ(state.color(), ColorValue::oklch(0.7f, 0.4f, 150, 0.5f));

    switch_to(state, app::modes::rgb);
    const auto& c = state.color().components;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(c[i], 0.0f);
        EXPECT_LE(c[i], 1.0f);
    }
    EXPECT_EQ(c[0], 0.0f);  // a vivid green: red far below zero, clipped
    EXPECT_EQ(c[3], 0.5f);
    EXPECT_EQ(state.text()[0], '#');
}

TEST(StateTheme, PaletteAndInversion)
{
    struct Case {
        ThemeColor color;
        std::array<int, 3> light, dark;
    };
    const Case cases[] = {
        {ThemeColor::Background, {255, 255, 255}, {0, 0, 0}},
        {ThemeColor::Control, {234, 228, 230}, {30, 30, 30}},
        {ThemeColor::Outline, {217, 210, 212}, {59, 59, 59}},
        {ThemeColor::Highlight, {182, 182, 184}, {97, 97, 97}},
    };
    const auto expect_bytes = [](platform::color::Rgba rgba, std::array<int, 3> bytes) {
        EXPECT_EQ(rgba, (platform::color::Rgba{bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, 1}));
    };
    for (const auto& c : cases) {
        State state;
        state.dark_mode = true;
        expect_bytes(state.theme(c.color), c.dark);
        expect_bytes(state.theme_inverted(c.color), c.light);
        state.dark_mode = false;
        expect_bytes(state.theme(c.color), c.light);
        expect_bytes(state.theme_inverted(c.color), c.dark);
    }
}

}  // namespace

TEST(StateColor, ANewStateShowsItsColourAndEveryChangeKeepsTextAndFieldsWithIt)
{
    State state;
    EXPECT_EQ(state.text(), "oklch(1.00 0.00 0)");
    EXPECT_EQ(state.component_fields[0].text, "1.00");
    EXPECT_EQ(state.component_fields[1].text, ".00");
    EXPECT_EQ(state.component_fields[2].text, "0");
    EXPECT_FALSE(state.take_save_due());

    // A step shows at once and is not due for saving; a finished change is, once. The colour's mode is the
    // window's mode.
    state.change(ColorValue::rgb(1, 0.5f, 0), ColorChange::Dragging);
    EXPECT_EQ(state.text(), "#ff7f00");
    EXPECT_EQ(state.component_fields[1].text, "127");
    EXPECT_TRUE(state.color().in(app::modes::rgb));
    EXPECT_FALSE(state.take_save_due());
    EXPECT_TRUE(state.color_changed_by_user);
    state.change(ColorValue::oklch(1.5f, 0.8f, 400), ColorChange::Edit);
    EXPECT_EQ(state.color(), ColorValue::oklch(1, 0.5f, 360));
    EXPECT_EQ(state.text(), "oklch(1.00 0.50 360)");
    EXPECT_TRUE(state.take_save_due());
    EXPECT_FALSE(state.take_save_due());
    state.change(ColorValue::oklch(1.5f, 0.8f, 20), ColorChange::Load);
    EXPECT_EQ(state.text(), "oklch(1.50 0.80 20)");  // parsed values stay as they are until a step or an edit
    EXPECT_FALSE(state.take_save_due());
}

// Which changes are the user's (a saved state read later leaves them alone), which rewrite the texts, which
// are saved.
TEST(StateColor, EachKindOfChangeMarksRewritesAndSavesAsItShould)
{
    struct Case {
        ColorChange change;
        bool same_colour;  // the change brings the colour the state already has
        bool users, rewrites, saved;
    };
    const Case cases[] = {
        {ColorChange::Dragging, false, true, true, false}, {ColorChange::Typing, false, true, false, false},
        {ColorChange::Stepping, false, true, true, false}, {ColorChange::Previewing, false, true, true, false},
        {ColorChange::Drag, false, true, true, true},      {ColorChange::Edit, false, true, true, true},
        {ColorChange::Paste, false, true, true, true},     {ColorChange::Paste, true, true, true, true},
        {ColorChange::Kept, true, false, true, true},      {ColorChange::Pick, false, true, true, true},
        {ColorChange::Mode, false, true, true, true},      {ColorChange::Drag, true, false, true, true},
        {ColorChange::Load, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.change));
        State state;
        const ColorValue next = c.same_colour ? state.color() : ColorValue::oklch(0.5f, 0.1f, 20);
        state.change(next, c.change);
        EXPECT_EQ(state.color(), next);
        EXPECT_EQ(state.color_changed_by_user, c.users);
        EXPECT_EQ(state.text() == "oklch(0.50 0.10 20)", c.rewrites && !c.same_colour);
        EXPECT_EQ(state.take_save_due(), c.saved);
    }
}

TEST(StateHistory, FinishedChangesUndoAndRedoAHundredStepsBack)
{
    State state;
    EXPECT_FALSE(state.undo());
    EXPECT_FALSE(state.redo());
    // Steps of a gesture make no undo step; its end does, once, and an end that changes nothing makes none.
    state.change(ColorValue::oklch(0.5f, 0, 0), ColorChange::Dragging);
    state.change(ColorValue::oklch(0.6f, 0, 0), ColorChange::Drag);
    state.change(ColorValue::oklch(0.6f, 0, 0), ColorChange::Edit);
    EXPECT_EQ(state.history.undo.size(), 1u);
    (void)state.take_save_due();
    EXPECT_TRUE(state.undo());
    EXPECT_TRUE(state.take_save_due());
    EXPECT_EQ(state.text(), "oklch(1.00 0.00 0)");
    EXPECT_TRUE(state.redo());
    EXPECT_EQ(state.text(), "oklch(0.60 0.00 0)");

    // 150 changes, a mode switch among them: the last 100 come back one by one, in order, then no more.
    std::vector<std::string> texts;
    for (int i = 0; i < 150; ++i) {
        texts.push_back(state.text());
        if (i == 140) {
            switch_to(state, app::modes::rgb);
        } else {
            auto next = state.color();
            next.components[2] = next.in(app::modes::oklch) ? float(i) : float(i) / 255.0f;
            state.change(next, ColorChange::Drag);
        }
    }
    const std::string newest = state.text();
    for (std::size_t k = 0; k < 100; ++k) {
        ASSERT_TRUE(state.undo()) << k;
        EXPECT_EQ(state.text(), texts[texts.size() - 1 - k]) << k;
        EXPECT_EQ(state.color().in(app::modes::oklch), state.text().rfind("oklch(", 0) == 0);
    }
    EXPECT_FALSE(state.undo());
    for (int k = 0; k < 100; ++k) ASSERT_TRUE(state.redo()) << k;
    EXPECT_FALSE(state.redo());
    EXPECT_EQ(state.text(), newest);
    // A new change after an undo drops what could have been redone; a loaded state starts the history anew.
    ASSERT_TRUE(state.undo());
    state.change(ColorValue::rgb(0, 0, 1), ColorChange::Paste);
    EXPECT_FALSE(state.redo());
    state.change(ColorValue::rgb(1, 0, 0), ColorChange::Load);
    EXPECT_FALSE(state.undo());
}

TEST(StateHistory, FieldStepsMoveFromTheShownValueByOneUnit)
{
    struct Case {
        ColorValue color;
        std::size_t index;
        int units;
        float expected;
    };
    const Case cases[] = {
        {ColorValue::rgb(0.5f, 0, 0), 0, 1, 128 / 255.0f},  // shown as 127
        {ColorValue::rgb(0, 0, 1), 2, -10, 245 / 255.0f},  {ColorValue::oklch(0.503f, 0, 0), 0, 1, 0.51f},
        {ColorValue::oklch(0.5f, 0.1f, 0), 1, -10, 0.0f},  {ColorValue::oklch(0.5f, 0.1f, 120.4f), 2, 1, 121},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(app::step_field(c.color, c.index, c.units).components[c.index], c.expected, 1e-6)
            << c.index << " " << c.units;
}
