/*
 * A plain value that the update flow hands to its StatusCallback at each stage. The factory
 * functions fill just the fields their kind uses and leave the others at their defaults, so a
 * reader should look at kind before version or message.
 */
#pragma once
// Where the update flow stands, as the update button shows it.

#include <semver/semver.h>

#include <string>

namespace update {

struct UpdateStatus {
    enum class Kind { Idle, Checking, UpToDate, Downloading, Installing, Installed, Error };
    Kind kind = Kind::Idle;
    platform::semver::Version version;  // UpToDate, Downloading, Installing, Installed
    std::string message;                // Error

    static UpdateStatus idle() { return {}; }
    static UpdateStatus checking() { return {Kind::Checking, {}, {}}; }
    static UpdateStatus up_to_date(platform::semver::Version v) { return {Kind::UpToDate, std::move(v), {}}; }
    static UpdateStatus downloading(platform::semver::Version v) { return {Kind::Downloading, std::move(v), {}}; }
    static UpdateStatus installing(platform::semver::Version v) { return {Kind::Installing, std::move(v), {}}; }
    static UpdateStatus installed(platform::semver::Version v) { return {Kind::Installed, std::move(v), {}}; }
    static UpdateStatus error(std::string text) { return {Kind::Error, {}, std::move(text)}; }

    // Compares all three fields, so downloading 1.2.0 and downloading 1.3.0 are different
    // statuses.
    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

}  // namespace update
