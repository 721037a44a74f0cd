#include <dynlib/library.h>

#include <gtest/gtest.h>

using platform::dynlib::Library;

namespace {

TEST(Library, MissingLibrarySaysWhichAndWhy)
{
    auto library = Library::open({"libtintwell-absent.so.7"});
    ASSERT_FALSE(library);
    // The loader's own reason follows the name.
    EXPECT_EQ(library.error().message.rfind("could not load libtintwell-absent.so.7: ", 0), 0u)
        << library.error().message;
    EXPECT_NE(library.error().message.find("No such file"), std::string::npos) << library.error().message;
}

TEST(Library, FirstCandidateThatLoadsWinsAndItsFunctionsCanBeCalled)
{
    auto library = Library::open({"libtintwell-absent.so.7", "libm.so.6"});
    ASSERT_TRUE(library) << library.error().message;
    EXPECT_EQ(library->name(), "libm.so.6");

    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(library->bind(cosine, "cos").ok());
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_DOUBLE_EQ(cosine(3.141592653589793), -1.0);
}

TEST(Library, MissingSymbolNamesLibraryAndSymbolAndLeavesTargetAlone)
{
    auto library = Library::open({"libm.so.6"});
    ASSERT_TRUE(library) << library.error().message;
    double (*kept)(double) = [](double x) { return x; };
    auto* before = kept;
    auto bound = library->bind(kept, "tintwell_no_such_function");
    ASSERT_FALSE(bound.ok());
    EXPECT_EQ(bound.error().message, "libm.so.6 has no symbol tintwell_no_such_function");
    EXPECT_EQ(kept, before);
}

TEST(Library, EveryCandidateFailingReportsEach)
{
    auto library = Library::open({"libtintwell-absent.so.7", "libtintwell-absent.so.8"});
    ASSERT_FALSE(library);
    EXPECT_NE(library.error().message.find("could not load libtintwell-absent.so.7: "), std::string::npos);
    EXPECT_NE(library.error().message.find("could not load libtintwell-absent.so.8: "), std::string::npos);
}

}  // namespace
