#include <sha256/sha256.h>

#include <openssl/evp.h>

#include <stdexcept>

namespace platform::sha256 {

Digest digest(std::span<const std::byte> bytes) {
  Digest out{};
  unsigned int length = 0;
  // EVP_Digest only fails when the library cannot allocate; that is not a value a caller can act on.
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != out.size())
    throw std::runtime_error("SHA-256 computation failed");
  return out;
}

struct Hasher::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
};

Hasher::Hasher() : state_(new State) {
  if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(state_->context);
    delete state_;
    throw std::runtime_error("SHA-256 computation failed");
  }
}

Hasher::~Hasher() {
  EVP_MD_CTX_free(state_->context);
  delete state_;
}

void Hasher::update(std::span<const std::byte> bytes) {
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1)
    throw std::runtime_error("SHA-256 computation failed");
}

Digest Hasher::finish() {
  Digest out{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, out.data(), &length) != 1 || length != out.size())
    throw std::runtime_error("SHA-256 computation failed");
  return out;
}

std::string to_hex(const Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (std::uint8_t byte : digest) {
    text += digits[byte >> 4];
    text += digits[byte & 0xf];
  }
  return text;
}

bool matches_hex(const Digest& digest, std::string_view hex) {
  std::string expected = to_hex(digest);
  if (hex.size() != expected.size()) return false;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    char c = hex[i];
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[i]) return false;
  }
  return true;
}

}  // namespace platform::sha256
