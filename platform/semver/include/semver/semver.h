#pragma once
// Semantic versions, SemVer 2.0.0 strict: "1.2.3", "1.0.0-alpha.1+build.5".
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <result/result.h>

namespace platform::semver {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers, empty when absent
    std::vector<std::string> build;
};

Result<Version> parse(std::string_view text);

// Canonical text: "major.minor.patch[-pre][+build]".
std::string to_string(const Version& version);

// Precedence of SemVer 2.0.0 §11: build metadata is ignored, so "1.0.0+build.7" and "1.0.0" have
// the same precedence. Use it to decide whether a version is newer.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

// Precedence, then build identifiers break the remaining ties, so that two versions compare equal
// only when their texts are equal. A total order for sorting and choosing among listed versions.
std::strong_ordering compare(const Version& a, const Version& b);

inline std::strong_ordering operator<=>(const Version& a, const Version& b) { return compare(a, b); }
inline bool operator==(const Version& a, const Version& b) { return compare(a, b) == 0; }

}  // namespace platform::semver
