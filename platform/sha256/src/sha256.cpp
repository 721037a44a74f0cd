#include <sha256/sha256.h>

#include <openssl/evp.h>

namespace platform::sha256 {

namespace {

Error failed() { return Error{"SHA-256 computation failed"}; }

}  // namespace

Result<Digest> digest(std::span<const std::byte> bytes)
{
    Digest out{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 || length != out.size())
        return failed();
    return out;
}

struct Hasher::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
};

Hasher::Hasher() : state_(new State) {}

Hasher::~Hasher()
{
    EVP_MD_CTX_free(state_->context);
    delete state_;
}

void Hasher::update(std::span<const std::byte> bytes)
{
    if (state_->ok) state_->ok = EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) == 1;
}

Result<Digest> Hasher::finish()
{
    Digest out{};
    unsigned int length = 0;
    if (!state_->ok || EVP_DigestFinal_ex(state_->context, out.data(), &length) != 1 || length != out.size())
        return failed();
    state_->ok = false;
    return out;
}

std::string to_hex(const Digest& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

bool matches_hex(const Digest& digest, std::string_view hex)
{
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
