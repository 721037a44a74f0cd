#include <gtest/gtest.h>

#include <text/font_context.h>
#include <text/layout.h>

using namespace platform::text;

TEST(Layout, smoke)
{
    FontContext fonts;
    fonts.register_embedded_font();
    LayoutContext context;
    Layout layout = context.build(fonts, "Hello world", Style{}, std::nullopt);
    EXPECT_EQ(layout.lines().size(), 1u);
    EXPECT_GT(layout.width(), 10);
}
