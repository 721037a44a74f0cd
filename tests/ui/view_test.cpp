// Views through the real runner: identity, first draw, gliding, resize jumps, hiding and showing.

#include <gtest/gtest.h>

#include <animation/easing.h>

#include "harness.h"

using namespace ui_test;
using layout::Area;

namespace {

struct Board {
    Area area{20, 10, 40, 30};
    bool visible = true;
    bool follow_window = false;  // the view fills the window instead
    std::vector<std::string> log;
};
using H = Harness<Board>;
using K = H::K;

constexpr ui::ViewId box_id = ui::id();
const ui::Color red_fill{1, 0, 0, 1};

H::Node board_view(Board& board, H::AppState&)
{
    auto view =
        K::view(ui::rect(box_id).fill(red_fill))
            .on_appear([](Board& b, H::AppState& app) {
                b.log.push_back("appear, registered " + std::to_string(ui::detail::window_state(app).gestures.size()));
            })
            .on_click([](Board& b, H::AppState&, ui::Point, Area, ui::ClickPhase) { b.log.push_back("click"); })
            .finish();
    if (board.follow_window) return std::move(view).expand().visible(board.visible);
    return placed(std::move(view), board.area).visible(board.visible);
}

float ease_out(float t) { return animation::value(animation::Easing::EaseOut, t); }

}  // namespace

TEST(ViewId, ConstHashMatchesTheWorkedExamplesAndIdsAreConstantsPerLocation)
{
    static_assert(ui::const_hash("", 0, 0) == 0x9A691300C548B8FBull);
    static_assert(ui::const_hash("abc", 1, 2) == 0xC1C19A972582EDC2ull);
    constexpr auto a = ui::id(), b = ui::id();  // same line, other column
    static_assert(a != b);
    auto same_place = [] { return ui::id(); };
    EXPECT_EQ(same_place(), same_place());
}

TEST(View, FirstDrawIsInPlaceAtFullVisibilityAndAppearRunsOnceBeforeRegistering)
{
    H h(Board{}, board_view);
    EXPECT_EQ(h.pixel(21, 11), 0xffff0000u);
    EXPECT_EQ(h.pixel(59, 39), 0xffff0000u);
    EXPECT_EQ(h.pixel(61, 39), 0xff000000u);
    ASSERT_EQ(h.gestures().size(), 2u) << "one entry per handler, appear included";
    EXPECT_EQ(h.gestures()[1].area, (Area{20, 10, 40, 30}));
    h.frame(50);
    EXPECT_EQ(h.state().log, (std::vector<std::string>{"appear, registered 0"}));
    EXPECT_FALSE(h.app().animating());
}

TEST(View, MovedViewGlidesOver200msEaseOutAndItsHandlersFollowTheShownArea)
{
    H h(Board{}, board_view);
    h.state().area = {120, 50, 60, 40};
    struct Step {
        double ms;
        float t;
    };
    for (Step step : {Step{0, 0}, Step{100, 0.5f}, Step{200, 1}}) {
        h.frame(step.ms);
        const float e = ease_out(step.t);
        const Area expected{20 + 100 * e, 10 + 40 * e, 40 + 20 * e, 30 + 10 * e};
        ASSERT_EQ(h.gestures().size(), 2u);
        const Area got = h.gestures()[0].area;
        EXPECT_NEAR(got.x, expected.x, 0.01) << step.ms;
        EXPECT_NEAR(got.y, expected.y, 0.01) << step.ms;
        EXPECT_NEAR(got.width, expected.width, 0.01) << step.ms;
        EXPECT_EQ(h.pixel(expected.x + 2, expected.y + 2), 0xffff0000u) << step.ms;
        // Where the pointer sees it is where it is drawn.
        h.state().log.clear();
        h.click_at(expected.x + 2, expected.y + 2);
        EXPECT_EQ(h.state().log, (std::vector<std::string>{"click", "click"})) << step.ms;  // pressed, released
    }
    EXPECT_FALSE(h.app().animating());
}

TEST(View, WindowResizeMovesViewsWithoutGliding)
{
    Board board;
    board.follow_window = true;
    H h(std::move(board), board_view);
    h.shell().set_inner_size({300, 150});
    h.frame(10);
    EXPECT_EQ(h.gestures()[0].area, (Area{0, 0, 300, 150}));
    EXPECT_EQ(h.pixel(290, 140), 0xffff0000u);
    EXPECT_FALSE(h.app().animating());
}

TEST(View, HiddenViewDrawsAndRegistersNothingAndComesBackAfterOneAbsentFrame)
{
    H h(Board{}, board_view);
    h.state().visible = false;
    h.frame(10);
    EXPECT_TRUE(h.gestures().empty());
    EXPECT_EQ(h.pixel(30, 20), 0xff000000u);
    h.frame(300);

    // Moved while hidden: it comes back where it now is, without gliding, one frame later.
    h.state().visible = true;
    h.state().area = {100, 50, 40, 30};
    h.frame(400);
    EXPECT_TRUE(h.gestures().empty());
    EXPECT_EQ(h.pixel(110, 60), 0xff000000u);
    h.frame(401);
    ASSERT_EQ(h.gestures().size(), 2u);
    EXPECT_EQ(h.gestures()[0].area, (Area{100, 50, 40, 30}));
    EXPECT_EQ(h.pixel(110, 60), 0xffff0000u);
}

TEST(View, SameIdTwiceInAFrameSharesOneRecordAndBothRegister)
{
    auto two = [](Board&, H::AppState&) -> H::Node {
        auto make = [] { return K::view(ui::rect(box_id).fill(red_fill)).on_hover([](Board&, H::AppState&, bool) {}); };
        return K::row(make().finish().width(30).height(20), make().finish().width(30).height(20));
    };
    H h(Board{}, two);
    ASSERT_EQ(h.gestures().size(), 2u);
    EXPECT_EQ(h.gestures()[0].id, h.gestures()[1].id);
    EXPECT_EQ(h.window().animation_bank.records.size(), 1u);
}
