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

// The digest of bytes that arrive in pieces.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void update(std::span<const std::byte> bytes);
  // The digest of everything given so far; the hasher is used up.
  Digest finish();

 private:
  struct State;
  State* state_;
};

// Lower-case hexadecimal text of the digest (64 characters).
std::string to_hex(const Digest& digest);

// True when `hex` is the digest written in hexadecimal, in either letter case.
bool matches_hex(const Digest& digest, std::string_view hex);

}  // namespace platform::sha256
