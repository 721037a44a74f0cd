// Shapes, text and pictures through the real runner and rasteriser: what the frame shows while colours,
// radii and strokes glide, how texts are sized and cached, and how pictures are placed and recoloured.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include <animation/easing.h>
#include <text/font_context.h>

#include "harness.h"

using namespace ui_test;
using layout::Area;
namespace render = platform::render;

namespace {

// Whatever the test builds, rebuilt each frame from this state.
struct Canvas {
    // Kept in the state so that one fixed view function serves the whole file: canvas() stores the
    // test's builder here and calls it with the state on each rebuild.
    std::function<Harness<Canvas>::Node(Canvas&)> build;
    ui::Color color{0, 0, 0, 1};
    // Some tests use this as a plain number: as a shift to the right when settling, and as the
    // switch between rect and circle.
    float radius = 0;
    float stroke = 2;
    std::string content = "Hello";
    float width = 200;
};
using H = Harness<Canvas>;
using K = H::K;

H::Node at(H::Node node, Area area) { return placed(std::move(node), area); }

H canvas(std::function<H::Node(Canvas&)> build, H::Options options = {})
{
    // Tests change these fields through h.state() after construction, so the first build sees the
    // defaults and later glides start from them.
    Canvas c;
    c.build = std::move(build);
    return H(
        std::move(c), [](Canvas& c, H::AppState&) { return c.build(c); }, std::move(options));
}

// A white backdrop under `node`, so that black shows.
H::Node on_white(H::Node node)
{
    // The frame's own base is black too, so without this layer a black shape could not be told
    // from nothing drawn.
    return K::stack(K::view(ui::rect(ui::id()).fill({1, 1, 1, 1})).finish().expand(), std::move(node));
}

int eased_channel(float from, float to, float t)
{
    // Blends by the eased fraction and rounds to the nearest whole channel value: a fraction of
    // 0.8 between 0 and 255 gives 204.
    return int(std::lround(from + (to - from) * animation::value(animation::Easing::EaseOut, t)));
}

// Fixed across frames because glides are tied to the id. Under a new id the shape would count as a
// new view with no earlier value to glide from.
const ui::ViewId shape_id = ui::id();

}  // namespace

TEST(Shape, FillGlidesOver200msEaseOutAndRetargetingToTheSameColourDoesNotRestart)
{
    H h = canvas([](Canvas& c) { return at(K::view(ui::rect(shape_id).fill(c.color)).finish(), {10, 10, 40, 40}); });
    h.state().color = {1, 1, 1, 1};
    struct Probe {
        double ms;
        float t;
    };
    // t is ms / 200. Each frame passes white as the target again; if that restarted the glide, the
    // square would still be black at 150.
    for (Probe p : {Probe{0, 0}, Probe{100, 0.5f}, Probe{150, 0.75f}, Probe{200, 1}}) {
        h.frame(p.ms);
        const int expected = eased_channel(0, 255, p.t);
        EXPECT_NEAR(red(h.pixel(30, 30)), expected, 1) << p.ms;
        EXPECT_NEAR(blue(h.pixel(30, 30)), expected, 1) << p.ms;
        EXPECT_EQ(h.app().animating(), p.t < 1) << p.ms;
    }
}

TEST(Shape, SettlingShowsTheNewFillAndPlaceAtOnce)
{
    H h = canvas([](Canvas& c) {
        // radius serves as a horizontal shift: at 0 the square covers x from 10 to 50, at 50 it
        // covers 60 to 100.
        return at(K::view(ui::rect(shape_id).fill(c.color)).finish(), {10 + c.radius, 10, 40, 40});
    });
    h.frame(0);
    h.state().color = {1, 1, 1, 1};
    h.frame(10);  // a glide to white has begun
    // Without a glide under way there would be nothing for settle() to cut short.
    ASSERT_TRUE(h.app().animating());

    h.state().color = {0, 0, 1, 1};
    h.state().radius = 50;  // moves the square right by 50
    // Called after the state change and before the frame that shows it. That frame then takes over
    // colour and place directly and drops the unfinished glide to white.
    h.app_state().settle();
    h.frame(20);
    EXPECT_EQ(h.pixel(80, 30), 0xff0000ffu) << "the new colour at the new place, without gliding";
    EXPECT_EQ(h.pixel(30, 30), 0xff000000u) << "nothing left at the old place";
    EXPECT_FALSE(h.app().animating());
}

TEST(Shape, RadiusGlidesAndIsClampedToAPill)
{
    H h = canvas([](Canvas& c) {
        return on_white(
            at(K::view(ui::rect(shape_id).fill({1, 0, 0, 1}).corner_rounding(c.radius)).finish(), {10, 10, 40, 20}));
    });
    EXPECT_EQ(h.pixel(10.5, 10.5), 0xffff0000u) << "square corner";
    h.state().radius = 100;  // more than half the height: a pill of radius 10
    h.frame(0);
    EXPECT_EQ(h.pixel(10.5, 10.5), 0xffff0000u) << "not yet moved";
    h.frame(100);
    EXPECT_TRUE(h.app().animating());
    h.frame(200);
    // The corner circle is centred on (20, 20) with radius 10. This point is 9 left and 9 above,
    // about 12.7 away, so the backdrop shows. The next one is only 9 away and stays red.
    EXPECT_EQ(h.pixel(11, 11), 0xffffffffu) << "corner cut by the radius";
    EXPECT_EQ(h.pixel(11, 20), 0xffff0000u) << "left end of the pill still reaches the edge";
    EXPECT_EQ(h.pixel(20, 10.5), 0xffff0000u) << "straight top after 10 pixels";
}

TEST(Shape, StrokeWidthGlidesAndIsDrawnOverTheFill)
{
    H h = canvas([](Canvas& c) {
        // The stroke is centred on the edge at x = 20. Width 2 covers 19 to 21 and width 12 covers
        // 14 to 26, so x = 24.5 turns red only if the stroke is painted after the fill.
        return at(K::view(ui::rect(shape_id).fill({0, 0, 1, 1}).stroke({1, 0, 0, 1}, c.stroke)).finish(),
                  {20, 20, 60, 60});
    });
    EXPECT_EQ(h.pixel(24.5, 50), 0xff0000ffu) << "4 inside the edge: fill under a 2-wide stroke";
    h.state().stroke = 12;  // 6 each side of the edge
    // The first frame starts the glide and the second lands on its end. A single frame would still
    // show the old width.
    h.frame(0);
    h.frame(200);
    EXPECT_EQ(h.pixel(24.5, 50), 0xffff0000u);
    EXPECT_EQ(h.pixel(50, 50), 0xff0000ffu);
}

TEST(Shape, CircleUsesTheSmallerSideCentredAndBareShapesAreBlack)
{
    H h = canvas([](Canvas&) {
        return K::stack(K::view(ui::rect(ui::id()).fill({1, 1, 1, 1})).finish().expand(),
                        at(K::view(ui::circle(shape_id).fill({0, 1, 0, 1})).finish(), {10, 10, 60, 20}),
                        at(K::view(ui::circle(ui::id())).finish(), {80, 10, 20, 20}));
    });
    // The smaller side, 20, gives radius 10, so the circle spans x from 30 to 50. The point at 28
    // is 12 from the centre and shows the backdrop.
    EXPECT_EQ(h.pixel(40, 20), 0xff00ff00u);  // centre of the 60 × 20 area
    EXPECT_EQ(h.pixel(40, 11), 0xff00ff00u);
    EXPECT_EQ(h.pixel(28, 20), 0xffffffffu) << "radius 10, not 30";
    EXPECT_EQ(h.pixel(90, 20), 0xff000000u) << "no fill and no stroke: filled black";
}

TEST(Shape, AnotherKindUnderTheSameIdDrawsNothingForOneFrame)
{
    H h = canvas([](Canvas& c) -> H::Node {
        if (c.radius == 0) return at(K::view(ui::rect(shape_id).fill({1, 0, 0, 1})).finish(), {0, 0, 40, 40});
        return at(K::view(ui::circle(shape_id).fill({1, 0, 0, 1})).finish(), {0, 0, 40, 40});
    });
    h.state().radius = 1;  // now a circle
    h.frame(10);
    // This point is the middle of both shapes and both are red, so black can only mean that
    // neither was drawn.
    EXPECT_EQ(h.pixel(20, 20), 0xff000000u);
    h.frame(20);
    EXPECT_EQ(h.pixel(20, 20), 0xffff0000u);
}

// ---- Text ---------------------------------------------------------------------------------------------

namespace {

// Shared by the text tests, which also use it to look up a view's cached layouts.
const ui::ViewId text_id = ui::id();

// The area the layout engine gave a text view (through a handler's registration).
Area text_area(ui::Text text, float offered_width = 200)
{
    H h = canvas(
        [text, offered_width](Canvas&) {
            // Hover is registered only to get the laid-out area into gestures(). The space below
            // takes the remaining height, so that the text keeps its own.
            return at(K::column(K::view(text).raw({.hover = true}).finish(), K::space()), {0, 0, offered_width, 100});
        },
        {.width = 400, .height = 200, .scale = 1, .configure = {}});
    // Returned by value, because the harness and its gesture list are gone once this function
    // returns.
    return h.gestures().at(0).area;
}

}  // namespace

TEST(Text, SizesForTheLayoutEngine)
{
    const Area one_line = text_area(ui::text(text_id, "Hello"));
    EXPECT_NEAR(one_line.height, 14 * 1.2, 14 * 0.25) << "a line of Rubik at 14 pixels";
    EXPECT_GT(one_line.width, 20);

    const Area empty = text_area(ui::text(text_id, ""));
    // Empty text still takes a width of 10 and the height of a full line, so its area does not
    // collapse.
    EXPECT_EQ(empty.width, 10);
    EXPECT_EQ(empty.height, one_line.height);

    EXPECT_EQ(text_area(ui::text(text_id, "Hello\nHello")).height, 2 * one_line.height);
    // lines(2) reserves two lines although the content fills only one.
    EXPECT_EQ(text_area(ui::text(text_id, "Hello").lines(2)).height, 2 * one_line.height);

    const Area big = text_area(ui::text(text_id, "Hello").size(28));
    EXPECT_NEAR(big.width, 2 * one_line.width, 1);
    EXPECT_NEAR(big.height, 2 * one_line.height, 1);
    EXPECT_GT(text_area(ui::text(text_id, "Hello").weight(800)).width, one_line.width);

    const std::string words = "one two three four five six seven eight nine ten";
    const Area unwrapped = text_area(ui::text(text_id, words), 60);
    EXPECT_EQ(unwrapped.height, one_line.height) << "unwrapped text breaks only at line breaks";
    // Wrapped text takes the whole offered width of 60 and grows downwards instead.
    const Area wrapped = text_area(ui::text(text_id, words).wrapped(), 60);
    EXPECT_GE(wrapped.height, 4 * one_line.height);
    EXPECT_EQ(wrapped.width, 60);
}

TEST(Text, UnchangedTextIsShapedOnceAndEachViewKeepsItsTwoLatestLayouts)
{
    H h = canvas([](Canvas& c) { return at(K::view(ui::text(text_id, c.content)).finish(), {0, 0, 100, 20}); });
    const auto built = h.app_state().cache_counts.text_layouts_built;
    // An upper bound, so one layout shared by measuring and drawing passes as well.
    EXPECT_LE(built, 2u) << "one measured, one drawn";
    h.frame(10);
    h.frame(20);
    EXPECT_EQ(h.app_state().cache_counts.text_layouts_built, built) << "nothing about the text changed";

    // The cache starts with Hello. A makes it Hello, A; B pushes out the oldest and leaves A, B;
    // the second Hello is therefore built anew and leaves B, Hello.
    for (const char* content : {"A", "B", "Hello"}) {
        h.state().content = content;
        h.frame(30);
    }
    const auto& drawn = h.app_state().text_layouts.at(text_id).drawn;
    // Has to stop the test on a wrong size, since the two checks below index into the list.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].content, "B");
    EXPECT_EQ(drawn[1].content, "Hello");

    const auto before_scale = h.app_state().cache_counts.text_layouts_built;
    h.shell().set_scale_factor(2);
    // Lets the shell deliver the scale change and draw, which is when the layouts are built again.
    h.shell().run_until_idle(h.app());
    EXPECT_GT(h.app_state().cache_counts.text_layouts_built, before_scale) << "a scale change empties the cache";
}

// The baselines of the lines drawn in the last frame.
std::set<double> drawn_lines(H& h)
{
    // A line may be drawn as several glyph runs. They share a baseline, so the set counts them
    // once and its size is the number of lines.
    std::set<double> baselines;
    for (const auto& command : h.scene().commands())
        if (auto* run = std::get_if<render::GlyphRunCommand>(&command)) baselines.insert(run->transform.y0);
    return baselines;
}

TEST(Text, AnAreaGlidingToItsNewSizeKeepsTheLinesOfThatSize)
{
    // Unwrapped: the text grows, its area glides wider behind it, and it stays on one line throughout.
    H grows = canvas([](Canvas& c) {
        return on_white(K::view(ui::text(text_id, c.content).size(20).fill({0, 0, 0, 1})).finish());
    });
    grows.state().content = "one two three four";
    // Steps through the whole 200 ms glide and a little past its end, so that a line break in
    // between would be caught.
    for (double ms = 0; ms <= 250; ms += 25) {
        grows.frame(ms);
        EXPECT_EQ(drawn_lines(grows).size(), 1u) << ms << " ms";
    }

    // Wrapped: from the first frame the lines are the ones of the width the area glides to.
    const std::string words = "one two three four five six seven eight nine ten";
    H narrows = canvas([words](Canvas& c) {
        return at(K::view(ui::text(text_id, words).wrapped().fill({0, 0, 0, 1})).finish(), {0, 0, c.width, 150});
    });
    const std::size_t wide_lines = drawn_lines(narrows).size();
    narrows.state().width = 60;
    // The first frame starts the narrowing and the second, 300 ms later, is past its end.
    narrows.frame(1000);
    narrows.frame(1300);
    const std::size_t narrow_lines = drawn_lines(narrows).size();
    // Makes sure the two widths really differ in line count; otherwise the loop below would prove
    // nothing.
    EXPECT_GT(narrow_lines, wide_lines);
    narrows.state().width = 200;
    for (double ms = 1400; ms <= 1650; ms += 25) {
        // The area is still close to 60 wide in the first of these frames. Breaking lines by that
        // width would give narrow_lines instead of wide_lines.
        narrows.frame(ms);
        EXPECT_EQ(drawn_lines(narrows).size(), wide_lines) << ms << " ms";
    }
}

TEST(Text, ColourGlidesAndIsDrawnInTheFrame)
{
    H h = canvas([](Canvas& c) {
        return at(K::view(ui::text(text_id, "HHHH").size(40).fill(c.color)).finish(), {0, 0, 200, 60});
    });
    auto brush = [&] {
        for (const auto& command : h.scene().commands())
            if (auto* run = std::get_if<render::GlyphRunCommand>(&command)) return run->brush;
        // ADD_FAILURE instead of ASSERT, because fatal assertions cannot be used in a function
        // that returns a value.
        ADD_FAILURE() << "no glyphs drawn";
        return ui::Color{};
    };
    EXPECT_EQ(brush(), (ui::Color{0, 0, 0, 1}));
    h.state().color = {1, 1, 1, 1};
    h.frame(0);
    h.frame(100);
    // 100 of 200 ms is t = 0.5. The tolerance of 0.5 covers the rounding to a whole number in
    // eased_channel.
    EXPECT_NEAR(brush().r * 255, eased_channel(0, 255, 0.5f), 0.5);
    h.frame(200);
    EXPECT_EQ(brush(), (ui::Color{1, 1, 1, 1}));
    bool ink = false;  // white glyphs on the black base
    // The brush alone does not prove that anything was painted, so this looks for one bright pixel
    // and stops at the first.
    for (int x = 0; x < 200 && !ink; ++x)
        for (int y = 0; y < 60 && !ink; ++y) ink = red(h.pixel(x, y)) > 200;
    EXPECT_TRUE(ink);
}

TEST(Text, ExtraFontsComeThroughTheBuilder)
{
    auto font = platform::text::embedded_font();
    // The built-in font's bytes are registered again under a second name, so no font file is
    // needed. font is declared before h, so the reference captured in configure stays valid as
    // long as h exists.
    H h = canvas([](Canvas&) { return K::view(ui::text(text_id, "Hi").family("Extra")).finish(); },
                 {.configure = [&](H::K::AppBuilder& b) {
                     b.font({font.begin(), font.end()}, "Extra");
                 }});
    EXPECT_TRUE(h.app_state().font_context.has_family("Rubik"));
    EXPECT_TRUE(h.app_state().font_context.has_family("Extra"));
}

// ---- Pictures -----------------------------------------------------------------------------------------

namespace {

const std::string tall_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="14"><rect width="9" height="14"/></svg>)";

// Pictures reach the scene as append commands. The pointer refers into the scene, so it must not
// be kept across a redraw; without a picture it is null.
const render::AppendCommand* first_append(const render::Scene& scene)
{
    for (const auto& command : scene.commands())
        if (auto* append = std::get_if<render::AppendCommand>(&command)) return append;
    return nullptr;
}

}  // namespace

TEST(Picture, SvgIsFittedAndCentredOrStretched)
{
    for (bool stretch : {false, true}) {
        H h = canvas([stretch](Canvas&) {
            return at(K::view(ui::svg(ui::id(), tall_svg).stretched(stretch)).finish(), {10, 10, 20, 20});
        });
        const auto* append = first_append(h.scene());
        ASSERT_NE(append, nullptr);
        if (stretch) {
            // Stretching scales each axis on its own: 20 / 9 across and 20 / 14 down, with the
            // area's corner as the offset.
            EXPECT_EQ(append->transform, (render::Affine{20.0 / 9, 0, 0, 20.0 / 14, 10, 10}));
        } else {
            // Fitting uses the smaller of 20 / 9 and 20 / 14, about 1.43. The picture is then
            // 12.86 wide, and half of the spare 7.14 puts it at x = 13.57.
            const double k = 20.0 / 14;
            const auto& t = append->transform;
            EXPECT_DOUBLE_EQ(t.xx, k);
            EXPECT_DOUBLE_EQ(t.yy, k);
            EXPECT_DOUBLE_EQ(t.x0, 10 + (20 - 9 * k) / 2);
            EXPECT_DOUBLE_EQ(t.y0, 10);
        }
    }
}

TEST(Picture, FillRecoloursTheSvgAtOnce)
{
    H h = canvas([](Canvas& c) {
        auto picture = ui::svg(ui::id(), tall_svg);
        // An alpha of zero stands for leaving fill() out, which lets a test see the document's own
        // colour.
        if (c.color.a > 0) picture.fill(c.color);
        // 18 by 28 is exactly twice the document's size, so the picture fills the area and (19,
        // 24) is its centre.
        return on_white(at(K::view(picture).finish(), {10, 10, 18, 28}));
    });
    h.state().color = {0, 0, 0, 0};  // no fill: the document's own black
    h.frame(0);
    EXPECT_EQ(h.pixel(19, 24), 0xff000000u);
    h.state().color = {0, 1, 0, 1};
    h.frame(1);
    EXPECT_EQ(h.pixel(19, 24), 0xff00ff00u);
    EXPECT_EQ(h.pixel(5, 24), 0xffffffffu) << "only the picture is painted";
    h.state().color = {0, 0, 1, 1};
    // The frames are only 1 ms apart, so a glide would still show nearly the old colour.
    h.frame(2);
    EXPECT_EQ(h.pixel(19, 24), 0xff0000ffu) << "no glide for picture colours";
}

TEST(Picture, BrokenPicturesAreReportedOnceAndDrawNothing)
{
    // Capturing has to start before the harness is built, since the first load and its messages
    // happen there.
    testing::internal::CaptureStderr();
    H h = canvas([](Canvas&) {
        return on_white(K::row(K::view(ui::svg(ui::id(), "<svg")).finish().width(20).height(20),
                               K::view(ui::image(ui::id(), "/nonexistent/picture.png")).finish().width(20).height(20)));
    });
    h.frame(10);
    h.frame(20);
    const std::string err = testing::internal::GetCapturedStderr();
    auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        for (auto at = err.find(needle); at != std::string::npos; at = err.find(needle, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Loading svg failed: "), 1u) << err;
    EXPECT_EQ(count("Loading image failed: "), 1u) << err;
    // The failed pictures leave the backdrop untouched.
    EXPECT_EQ(h.pixel(100, 50), 0xffffffffu);
    // Failed loads count too. Two loads over several frames show that a failure is remembered and
    // not tried again.
    EXPECT_EQ(h.app_state().cache_counts.pictures_loaded, 2u);
}

TEST(Picture, ImageKeepsItsAspectCentredWithRoundedCorners)
{
    // The 32 × 32 program icon in a 64 × 32 area: scaled by 1, centred horizontally.
    H h = canvas([](Canvas&) {
        return at(K::view(ui::image(ui::id(), TINTWELL_ASSETS "/icons/tintwell.png").rounded(8)).finish(),
                  {0, 0, 64, 32});
    });
    const auto* append = first_append(h.scene());
    ASSERT_NE(append, nullptr);
    // The height allows a scale of 32 / 32 = 1 and the width 64 / 32 = 2; the smaller one wins.
    // Half of the 32 spare pixels gives the offset of 16.
    EXPECT_EQ(append->transform, (render::Affine{1, 0, 0, 1, 16, 0}));
    const render::PushLayerCommand* layer = nullptr;
    for (const auto& command : h.scene().commands())
        if (auto* push = std::get_if<render::PushLayerCommand>(&command)) layer = push;
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->clip.empty());
    EXPECT_EQ(h.pixel(16, 0) >> 24, 0xffu);
    // The rounding circle is centred on (24, 8) with radius 8. This point is 7.5 away on each
    // axis, about 10.6 in all, so the black base shows.
    EXPECT_EQ(h.pixel(16.5, 0.5), 0xff000000u) << "the corner is clipped away";
}
