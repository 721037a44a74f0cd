/*
 * Turns an update status into a short line of text, cutting long error messages to at most 40
 * bytes without splitting a UTF-8 character.
 */
#include "app/update_text.h"

#include <tintwell/version.h>

namespace app {

// Lengths are in bytes: 40 pass unchanged, while 41 keep at most 37 plus three dots.
std::string cut_message(std::string_view message)
{
    constexpr std::size_t longest = 40, kept = 37;
    if (message.size() <= longest) return std::string(message);
    std::size_t cut = kept;
    // Continuation bytes are 10xxxxxx: step back to the first byte of the character the cut falls in.
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
    return std::string(message.substr(0, cut)) + "...";
}

std::string update_status_text(const update::UpdateStatus& status, bool hovered)
{
    using Kind = update::UpdateStatus::Kind;
    switch (status.kind) {
    case Kind::Idle:
        // Hovering changes the text only in this state.
        return hovered ? "check for updates" : std::string("tintwell ") + tintwell::version_text;
    case Kind::Checking:
        return "checking for updates...";
    case Kind::UpToDate:
        return "you're up to date :)";
    case Kind::Downloading:
        return "downloading...";
    case Kind::Installing:
        return "installing...";
    case Kind::Installed:
        return "restart and install";
    case Kind::Error:
        return cut_message(status.message);
    }
    // A kind without a case above gives an empty text.
    return {};
}

}  // namespace app
