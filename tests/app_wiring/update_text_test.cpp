// The update button's words.
#include <app/update_text.h>
#include <gtest/gtest.h>
#include <tintwell/version.h>

#include <string>

namespace {

using update::UpdateStatus;

TEST(UpdateText, EveryStatus)
{
    const platform::semver::Version next{0, 5, 3, {}, {}};
    EXPECT_EQ(app::update_status_text(UpdateStatus::idle(), false), std::string("tintwell ") + tintwell::version_text);
    EXPECT_EQ(app::update_status_text(UpdateStatus::idle(), true), "check for updates");
    EXPECT_EQ(app::update_status_text(UpdateStatus::checking(), true), "checking for updates...");
    EXPECT_EQ(app::update_status_text(UpdateStatus::up_to_date(next), false), "you're up to date :)");
    EXPECT_EQ(app::update_status_text(UpdateStatus::downloading(next), false), "downloading...");
    EXPECT_EQ(app::update_status_text(UpdateStatus::installing(next), false), "installing...");
    EXPECT_EQ(app::update_status_text(UpdateStatus::installed(next), true), "restart and install");
    EXPECT_EQ(app::update_status_text(UpdateStatus::error("Checksum mismatch"), false), "Checksum mismatch");
}

TEST(UpdateText, LongMessagesCutAtACharacterBoundary)
{
    const std::string forty(40, 'a');
    EXPECT_EQ(app::cut_message(forty), forty);
    EXPECT_EQ(app::cut_message(forty + "b"), std::string(37, 'a') + "...");
    // "é" is two bytes: at bytes 36-37 the 37-byte cut would split it, so it goes whole.
    const std::string split = std::string(36, 'a') + "\xc3\xa9" + "bbbbbb";
    EXPECT_EQ(app::cut_message(split), std::string(36, 'a') + "...");
    // A four-byte emoji over the cut, and one that ends exactly at it.
    EXPECT_EQ(app::cut_message(std::string(35, 'a') + "\xf0\x9f\x8e\xa8" + "cccc"), std::string(35, 'a') + "...");
    EXPECT_EQ(app::cut_message(std::string(33, 'a') + "\xf0\x9f\x8e\xa8" + "cccc"),
              std::string(33, 'a') + "\xf0\x9f\x8e\xa8...");
    EXPECT_EQ(app::cut_message(std::string(41, '\x80')), "...");  // no first byte to go back to
}

}  // namespace
