#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::sha256 {

using Digest = std::array<std::uint8_t, 32>;

Digest digest(std::span<const std::byte> bytes);

// Lower-case hexadecimal text of the digest (64 characters).
std::string to_hex(const Digest& digest);

// True when `hex` is the digest written in hexadecimal, in either letter case.
bool matches_hex(const Digest& digest, std::string_view hex);

}  // namespace platform::sha256
