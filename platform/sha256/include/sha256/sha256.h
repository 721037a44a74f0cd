#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <result/result.h>

namespace platform::sha256 {

using Digest = std::array<std::uint8_t, 32>;

// Fails only when the crypto library cannot be loaded, cannot allocate or lacks the algorithm.
Result<Digest> digest(std::span<const std::byte> bytes);

// The digest of bytes that arrive in pieces.
class Hasher {
public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    // A failure here is remembered and reported by finish().
    void update(std::span<const std::byte> bytes);
    // The digest of everything given so far; the hasher is used up.
    Result<Digest> finish();

private:
    struct State;
    State* state_;
};

// Lower-case hexadecimal text of the digest (64 characters).
std::string to_hex(const Digest& digest);

// True when `hex` is the digest written in hexadecimal, in either letter case.
bool matches_hex(const Digest& digest, std::string_view hex);

}  // namespace platform::sha256
