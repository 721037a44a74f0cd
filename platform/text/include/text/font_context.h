#pragma once
// The font collection: faces registered from bytes and looked up by family name and weight.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// Family of the font compiled into the program.
inline constexpr std::string_view default_family = "Rubik";

// The embedded Rubik variable font (weight axis 300-900, latin and latin-ext), as TrueType bytes.
std::span<const std::uint8_t> embedded_font();

// The families that one font file added, or why its bytes are no usable font.
struct Registration {
    std::vector<std::string> families;
    std::string error;

    bool ok() const { return error.empty(); }
};

class FontContext {
public:
    // An empty collection; see register_embedded_font.
    FontContext();
    ~FontContext();
    FontContext(FontContext&&) noexcept;
    FontContext& operator=(FontContext&&) noexcept;
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;

    // Registers the embedded Rubik under the family "Rubik".
    void register_embedded_font();

    // Registers every face of a font file (TrueType, OpenType or a collection). A given family
    // replaces the names inside the file for all its faces.
    Registration register_fonts(std::span<const std::uint8_t> bytes, std::optional<std::string> family = std::nullopt);

    // Registered family names, in registration order, without duplicates.
    std::vector<std::string> families() const;
    bool has_family(std::string_view family) const;  // case-insensitive

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::text
