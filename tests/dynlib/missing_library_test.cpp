// The network, archive and digest adapters when their library is broken: run with LD_LIBRARY_PATH on a
// folder whose libcurl and libcrypto export nothing and whose libarchive is not a library at all.
#include <http/client.h>
#include <sha256/sha256.h>
#include <zip/reader.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

TEST(MissingLibrary, HttpClientFailsEveryRequestWithTheLoadersReason)
{
    platform::http::Client client;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto response = client.get({"https://127.0.0.1:1/versions", {}});
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().message, "libcurl.so.4 has no symbol curl_global_init");
    }
}

TEST(MissingLibrary, ZipReaderFailsToOpen)
{
    auto reader = platform::zip::Reader::open(TEST_FAKE_LIBRARY_DIR "/libarchive.so.13");
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().message.rfind("could not load libarchive.so.13: ", 0), 0u) << reader.error().message;
}

TEST(MissingLibrary, DigestsFail)
{
    const std::string expected = "libcrypto.so.3 has no symbol EVP_Digest";
    auto whole = platform::sha256::digest({});
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message, expected);

    platform::sha256::Hasher hasher;
    hasher.update(std::as_bytes(std::span("abc", 3)));
    auto pieces = hasher.finish();
    ASSERT_FALSE(pieces);
    EXPECT_EQ(pieces.error().message, expected);
}

}  // namespace

// The loader reads LD_LIBRARY_PATH only at start-up: start again with it when run by hand.
int main(int argc, char** argv)
{
    const char* path = std::getenv("LD_LIBRARY_PATH");
    if (!path || std::strcmp(path, TEST_FAKE_LIBRARY_DIR) != 0) {
        setenv("LD_LIBRARY_PATH", TEST_FAKE_LIBRARY_DIR, 1);
        execv("/proc/self/exe", argv);
        return 127;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
