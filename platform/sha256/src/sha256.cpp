/*
 * Computes SHA-256 with CNG on Windows and with libcrypto, loaded at run time, elsewhere; the
 * hexadecimal helpers at the end serve both. The provider handle or function table is set up on
 * first use and its Result is kept, so a failed set-up is not retried and later calls report the
 * same error. A Hasher tracks its health in `ok`: a failing step clears it, further update() calls
 * then do nothing, and finish() returns the error.
 */
#include <sha256/sha256.h>

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h uses its types.
#include <bcrypt.h>

#include <algorithm>
#else
#include <dynlib/library.h>
#include <openssl/evp.h>
#endif

namespace platform::sha256 {

#ifdef _WIN32
namespace {

// Windows' own SHA-256 (CNG), opened once for the process; a provider handle may be shared between threads.
const Result<BCRYPT_ALG_HANDLE>& provider()
{
    // Initialisation of a local static runs once even when several threads make the first call
    // together.
    static const Result<BCRYPT_ALG_HANDLE> handle = []() -> Result<BCRYPT_ALG_HANDLE> {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return Error{"cannot open the system's SHA-256 provider"};
        return opened;
    }();
    return handle;
}

Error failed() { return Error{"SHA-256 computation failed"}; }

}  // namespace

struct Hasher::State {
    // Null when the provider is missing or refused; finish() then reports it.
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Must stay below `hash`: members are initialised in declaration order, and this call writes
    // the handle that `hash = nullptr` would otherwise overwrite. With no buffer passed, CNG
    // allocates the hash object itself and BCryptDestroyHash releases it.
    bool ok = provider() && BCRYPT_SUCCESS(BCryptCreateHash(*provider(), &hash, nullptr, 0, nullptr, 0, 0));
};

Hasher::Hasher() : state_(new State) {}

Hasher::~Hasher()
{
    if (state_->hash) BCryptDestroyHash(state_->hash);
    delete state_;
}

void Hasher::update(std::span<const std::byte> bytes)
{
    // CNG takes 32-bit lengths.
    while (state_->ok && !bytes.empty()) {
        // Pieces of at most 1 GiB fit a ULONG: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
        // BCryptHashData takes a non-const pointer but does not modify the input, so casting const
        // away is sound.
        auto* data = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data()));
        state_->ok = BCRYPT_SUCCESS(BCryptHashData(state_->hash, data, static_cast<ULONG>(n), 0));
        bytes = bytes.subspan(n);
    }
}

Result<Digest> Hasher::finish()
{
    // Comes first so that a missing provider is reported with its own message and not as a general
    // computation failure.
    if (!provider()) return provider().error();
    Digest out{};
    if (!state_->ok || !BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, out.data(), ULONG(out.size()), 0)))
        return failed();
    // Marks the hasher as used up: a second finish() fails and a late update() is ignored.
    state_->ok = false;
    return out;
}

Result<Digest> digest(std::span<const std::byte> bytes)
{
    Hasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}
#else
namespace {

// libcrypto (several MiB of code) is loaded by the first digest, not by the loader at start-up.
// Typed from evp.h, so every call is checked against the real signature.
struct Crypto {
    // The fields carry the exact symbol names because TW_BIND uses one token for both the field
    // and the symbol. decltype takes only the type, so it creates no link-time reference to
    // libcrypto.
    decltype(&::EVP_Digest) EVP_Digest = nullptr;
    decltype(&::EVP_sha256) EVP_sha256 = nullptr;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex = nullptr;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate = nullptr;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex = nullptr;
};

const Result<Crypto>& loaded()
{
    static const Result<Crypto> table = dynlib::load<Crypto>(
        {"libcrypto.so.3", "libcrypto.3.dylib", "libcrypto-3-x64.dll"},
        [](const dynlib::Library& library, Crypto& out) {
#define TW_BIND(symbol) TW_DYNLIB_BIND(library, out.symbol, symbol)
            return dynlib::first_error({TW_BIND(EVP_Digest), TW_BIND(EVP_sha256), TW_BIND(EVP_MD_CTX_new),
                                        TW_BIND(EVP_MD_CTX_free), TW_BIND(EVP_DigestInit_ex), TW_BIND(EVP_DigestUpdate),
                                        TW_BIND(EVP_DigestFinal_ex)});
#undef TW_BIND
        });
    return table;
}

Error failed() { return Error{"SHA-256 computation failed"}; }

}  // namespace

Result<Digest> digest(std::span<const std::byte> bytes)
{
    if (!loaded()) return loaded().error();
    const Crypto& api = *loaded();
    Digest out{};
    unsigned int length = 0;
    // OpenSSL signals success with 1. The reported length must also be the full 32 bytes, or `out`
    // would be returned partly filled.
    if (api.EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, api.EVP_sha256(), nullptr) != 1 ||
        length != out.size())
        return failed();
    return out;
}

struct Hasher::State {
    // Null when libcrypto is missing; finish() then reports why.
    const Crypto* api = loaded() ? &*loaded() : nullptr;
    // Each member depends on the one above, so their order matters. A null `api` gives a null
    // context and a false `ok`, and nothing is called through the missing table.
    EVP_MD_CTX* context = api ? api->EVP_MD_CTX_new() : nullptr;
    bool ok = context && api->EVP_DigestInit_ex(context, api->EVP_sha256(), nullptr) == 1;
};

Hasher::Hasher() : state_(new State) {}

Hasher::~Hasher()
{
    // A non-null context implies a non-null `api`, so this one test covers both.
    if (state_->context) state_->api->EVP_MD_CTX_free(state_->context);
    delete state_;
}

void Hasher::update(std::span<const std::byte> bytes)
{
    // Once a piece has failed, later ones are skipped, so finish() cannot return a digest of data
    // with a gap.
    if (state_->ok) state_->ok = state_->api->EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) == 1;
}

Result<Digest> Hasher::finish()
{
    if (!state_->api) return loaded().error();
    Digest out{};
    unsigned int length = 0;
    // `ok` is tested first, which keeps a null context away from EVP_DigestFinal_ex.
    if (!state_->ok || state_->api->EVP_DigestFinal_ex(state_->context, out.data(), &length) != 1 ||
        length != out.size())
        return failed();
    // A finalised context takes no more data until it is initialised again; clearing `ok` blocks
    // further calls on it.
    state_->ok = false;
    return out;
}

#endif

std::string to_hex(const Digest& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t byte : digest) {
        // High half first, and small bytes keep their zero: 0x0f becomes "0f", so 32 bytes make 64
        // characters.
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

bool matches_hex(const Digest& digest, std::string_view hex)
{
    std::string expected = to_hex(digest);
    // Equal lengths also keep `expected[i]` in range below.
    if (hex.size() != expected.size()) return false;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        char c = hex[i];
        // Only 'A' to 'F' need folding, since `expected` is lower case; characters that are not
        // hexadecimal simply fail to match.
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (c != expected[i]) return false;
    }
    return true;
}

}  // namespace platform::sha256
