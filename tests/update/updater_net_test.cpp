// The whole update flow against the local HTTPS version server: every status sequence, and the
// Linux install-and-restart of a real program.
#include <fs/temp_dir.h>
#include <sha256/sha256.h>
#include <update/auto_update.h>
#include <zip/reader.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this. It is handed to posix_spawn so that the child
// gets this process's environment.
extern char** environ;

namespace fs = std::filesystem;
using update::UpdateStatus;
using Clock = std::chrono::steady_clock;

namespace {

// The two names below are built from this one. Globals of one file are initialised in the order
// they are defined, so it has to stay first.
const std::string kPlatform = update::AutoUpdater::get_platform_string();
// The name under which the updater stores the download in its temporary folder; tests look for it
// there and plant partial copies under it.
const std::string kArchiveName = "tintwell-" + kPlatform + ".zip";
const std::string kDownload = "/tintwell/download/" + kPlatform + "/0.5.3";

// A plain release version, with pre-release and build parts left empty.
platform::semver::Version v(std::uint64_t major, std::uint64_t minor, std::uint64_t patch)
{
    return {major, minor, patch, {}, {}};
}

// Pastes its arguments into the JSON unescaped and unchecked, which lets tests list malformed
// versions such as "v0.5.3" or a digest that is wrong.
std::string record(const std::string& version, const std::string& platform, const std::string& digest)
{
    return R"({"app_name":"tintwell","version":")" + version +
           R"(","timestamp":"2024-05-01T10:00:00Z","platforms":[")" + platform + R"("],"sha256s":{")" + platform +
           R"(":")" + digest + R"("}})";
}

// Keeps each status of a run with the moment it arrived, in two lists that share their indexes.
// Statuses are added under the lock; the tests read the lists without it, after the run has ended.
struct Recorder {
    std::mutex mutex;
    std::vector<UpdateStatus> statuses;
    std::vector<Clock::time_point> times;

    update::StatusCallback callback()
    {
        // The coroutine reaches the recorder through the captured pointer, so the recorder must
        // outlive the run. Nothing suspends between taking the lock and co_return, so the lock is
        // released on the thread that took it.
        return [this](UpdateStatus status) -> asio::awaitable<void> {
            std::lock_guard lock(mutex);
            statuses.push_back(std::move(status));
            times.push_back(Clock::now());
            co_return;
        };
    }
    // Takes positions in the status list; at() throws if the run reported fewer statuses than the
    // test assumes.
    double seconds_between(std::size_t a, std::size_t b) const
    {
        return std::chrono::duration<double>(times.at(b) - times.at(a)).count();
    }
};

// Gives each test its own scratch folder, installed program and update archive, while one server
// serves the whole suite. A test sets the routes, runs an updater against them, then compares
// statuses and files; TearDown checks that the temporary folder ended up empty.
class Updater : public ::testing::Test {
protected:
    // Starting the server generates a CA and a certificate, so this is done once per suite and not
    // for each test.
    static void SetUpTestSuite() { server_ = new test::TestServer(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        // The request log outlives a test because the server does; without this, one test would
        // see the requests of those before it.
        server_->clear_requests();
        temp_ = scratch_.path() / "tmp";
        // TMPDIR points here from the next line on, so the updater's temporary folders land where
        // TearDown and the tests can look for them.
        fs::create_directories(temp_);
        ::setenv("TMPDIR", temp_.c_str(), 1);
        fs::create_directories(scratch_.path() / "installed");
        executable_ = scratch_.path() / "installed" / "tintwell";
        // The updater replaces a copy, which leaves the built 0.5.2 program intact for the next
        // test.
        fs::copy_file(FAKE_APP_052, executable_);
        original_ = test::read_file(executable_);
        archive_ = scratch_.path() / "update.zip";
        // The macro is a string literal that joins the text before it, giving "deflate:tintwell:"
        // and the path of the new build. The README gives the archive an entry besides the
        // executable.
        test::make_zip(archive_, {"deflate:tintwell:" FAKE_APP_053, "stored:README:new in 0.5.3"});
        // Must follow make_zip, since the listing has to publish the digest of the finished
        // archive.
        digest_ = test::sha256_hex_of_file(archive_);
    }
    void TearDown() override
    {
        // Holds for every test, failed updates included, so a test that plants files in temp_ has
        // to remove them itself.
        EXPECT_TRUE(fs::is_empty(temp_)) << "a temporary directory was left behind";
        ::unsetenv("TMPDIR");
    }

    // The short default pause keeps the failure tables quick. Tests of the real pause pass 2000
    // milliseconds.
    update::AutoUpdater updater(std::chrono::milliseconds pause = std::chrono::milliseconds(200)) const
    {
        update::UpdaterSettings settings;
        settings.base_url = server_->url();
        settings.http = server_->client();
        settings.current_version = v(0, 5, 2);  // the installed fake's, whatever this build's version is
        settings.executable_path = executable_;
        settings.pause = pause;
        return update::AutoUpdater(settings);
    }
    void serve(const std::string& listing, test::Route download)
    {
        // A route with its own body or file keeps it; an empty one sends this test's archive.
        // Passing {} therefore means a normal successful download.
        download.body_file =
            download.body.empty() && !download.body_file ? std::optional(archive_) : download.body_file;
        server_->set_routes({{"/tintwell/versions", {200, listing}}, {kDownload, download}});
    }
    // The updater is taken by value and so stays alive until the run has ended. The statuses are
    // returned as a copy.
    std::vector<UpdateStatus> run(update::AutoUpdater updater, Recorder& recorder)
    {
        test::run_to_end(updater.check_and_install_updates_with_callback(recorder.callback()));
        return recorder.statuses;
    }
    void expect_untouched() { EXPECT_EQ(test::read_file(executable_), original_) << "the executable was changed"; }

    static test::TestServer* server_;
    test::Scratch scratch_;
    fs::path temp_, executable_, archive_;
    std::string original_, digest_;
};
// A static member that is not inline needs this one definition outside the class.
test::TestServer* Updater::server_ = nullptr;

}  // namespace

TEST_F(Updater, InstallsTheFirstListedVersionForThisPlatform)
{
    // The first entry is for another platform; the second is ours, even though a later one is higher.
    serve(R"({"versions":[)" + record("9.9.9", "windows-x86_64-gnu", digest_) + "," +
              record("0.5.3", kPlatform, digest_) + "," + record("1.0.0", kPlatform, digest_) + "]}",
          {});
    Recorder recorder;
    // Comparing the whole sequence also shows that a successful install ends the run with no Idle
    // after it.
    EXPECT_EQ(run(updater(), recorder),
              (std::vector{UpdateStatus::checking(), UpdateStatus::downloading(v(0, 5, 3)),
                           UpdateStatus::installing(v(0, 5, 3)), UpdateStatus::installed(v(0, 5, 3))}));
    EXPECT_EQ(test::read_file(executable_), test::read_file(FAKE_APP_053));
    // Nothing after the bar means that no Authorization header was sent. The exact list also rules
    // out repeated requests.
    EXPECT_EQ(server_->requests(), (std::vector<std::string>{"GET /tintwell/versions|", "GET " + kDownload + "|"}));
}

TEST_F(Updater, NothingNewerReportsUpToDateThenIdleAfterTwoSeconds)
{
    // None of these counts as newer than 0.5.2: the release candidate ranks below its release, and
    // build metadata does not raise a version.
    for (const char* listed : {"0.5.2", "0.5.2-rc.1", "0.5.1", "0.5.2+build.7"}) {
        serve(R"({"versions":[)" + record(listed, kPlatform, digest_) + "]}", {});
        Recorder recorder;
        auto parsed = platform::semver::parse(listed).value();
        // UpToDate carries the listed version, not the installed one: a server listing 0.5.1 makes
        // the run report 0.5.1.
        EXPECT_EQ(run(updater(std::chrono::milliseconds(2000)), recorder),
                  (std::vector{UpdateStatus::checking(), UpdateStatus::up_to_date(parsed), UpdateStatus::idle()}));
        // Positions 1 and 2 are UpToDate and Idle. The bound sits a little under the pause of 2
        // seconds to allow for timing jitter.
        EXPECT_GE(recorder.seconds_between(1, 2), 1.9);
        expect_untouched();
    }
}

TEST_F(Updater, FailuresReportErrorThenIdle)
{
    std::string ours = record("0.5.3", kPlatform, digest_);
    struct Case {
        const char* what;
        std::string listing;
        int listing_status;
        test::Route download;
        std::vector<UpdateStatus> before_error;
        std::string message;  // exact, or "" for any text
        bool no_temporary_directory = false;
    };
    // These three beginnings say how far a run gets. Listing and version faults stop it at
    // Checking, download and digest faults at Downloading, and faults in the archive's content at
    // Installing, once its digest has matched.
    auto checking = std::vector{UpdateStatus::checking()};
    auto downloading = std::vector{UpdateStatus::checking(), UpdateStatus::downloading(v(0, 5, 3))};
    auto installing = std::vector{UpdateStatus::checking(), UpdateStatus::downloading(v(0, 5, 3)),
                                  UpdateStatus::installing(v(0, 5, 3))};
    fs::path no_executable = scratch_.path() / "no-executable.zip";
    // The program sits under bin/ and not at the top level, so the archive is valid but lacks the
    // entry the updater looks for.
    test::make_zip(no_executable, {"stored:bin/tintwell:" FAKE_APP_053});
    fs::path not_zip = scratch_.path() / "not.zip";
    test::write_file(not_zip, "not a zip");
    auto digest_route = [](const fs::path& file) {
        test::Route route;
        route.body_file = file;
        return route;
    };
    // The two faulty archives are listed with their true digests; with another digest the run
    // would stop at the checksum and not reach unpacking. The wrong digest has the proper 64
    // characters, so it fails by value and not by length.
    for (const Case& c : std::vector<Case>{
             {"listing error", R"({"error":"boom"})", 500, {}, checking, "API error (500): boom"},
             {"no versions at all", "gone", 404, {}, checking, "No versions available"},
             {"only other platforms",
              R"({"versions":[)" + record("0.9.0", "macos-arm", digest_) + "]}",
              200,
              {},
              checking,
              "No versions available"},
             {"bad version text",
              R"({"versions":[)" + record("v0.5.3", kPlatform, digest_) + "]}",
              200,
              {},
              checking,
              "Invalid version format: unexpected character 'v' while parsing major version number"},
             {"two-part version",
              R"({"versions":[)" + record("0.6", kPlatform, digest_) + "]}",
              200,
              {},
              checking,
              "Invalid version format: unexpected end of input after minor version number, expected '.'"},
             {"download 404",
              R"({"versions":[)" + ours + "]}",
              200,
              {404, "nope"},
              downloading,
              "Failed to download version: Version not found"},
             {"wrong digest",
              R"({"versions":[)" + record("0.5.3", kPlatform, std::string(64, 'a')) + "]}",
              200,
              {},
              downloading,
              "Checksum mismatch: the downloaded update does not match its published SHA-256"},
             {"no digest for this platform",
              R"({"versions":[{"app_name":"tintwell","version":"0.5.3","timestamp":"t","platforms":[")" + kPlatform +
                  R"("],"sha256s":{"macos-arm":")" + digest_ + R"("}}]})",
              200,
              {},
              downloading,
              "No SHA-256 checksum published for " + kPlatform},
             {"archive without the executable",
              R"({"versions":[)" + record("0.5.3", kPlatform, test::sha256_hex_of_file(no_executable)) + "]}", 200,
              digest_route(no_executable), installing, "Failed to replace executable"},
             {"not an archive",
              R"({"versions":[)" + record("0.5.3", kPlatform, test::sha256_hex_of_file(not_zip)) + "]}", 200,
              digest_route(not_zip), installing, ""},
             // The archive cannot be written, so Installing is never reported.
             {"archive not writable",
              R"({"versions":[)" + ours + "]}",
              200,
              {},
              downloading,
              "cannot use the temporary directory " + (temp_ / "missing").string() + ": No such file or directory",
              true},
         }) {
        ::setenv("TMPDIR", c.no_temporary_directory ? (temp_ / "missing").c_str() : temp_.c_str(), 1);
        test::Route download = c.download;
        // The 404 case has the body "nope" and keeps it; the default routes get the good archive,
        // so that the fault under test is the only one.
        if (download.body.empty() && !download.body_file) download.body_file = archive_;
        server_->set_routes({{"/tintwell/versions", {c.listing_status, c.listing}}, {kDownload, download}});
        Recorder recorder;
        auto statuses = run(updater(), recorder);
        // Error and Idle follow the expected beginning: two statuses before the error make four in
        // all, with the error at index 2. This has to be an ASSERT, because the indexing and
        // std::equal below rely on the length.
        ASSERT_EQ(statuses.size(), c.before_error.size() + 2) << c.what;
        EXPECT_TRUE(std::equal(c.before_error.begin(), c.before_error.end(), statuses.begin())) << c.what;
        const UpdateStatus& error = statuses[c.before_error.size()];
        EXPECT_EQ(error.kind, UpdateStatus::Kind::Error) << c.what;
        if (c.message.empty())
            EXPECT_FALSE(error.message.empty()) << c.what;
        else
            EXPECT_EQ(error.message, c.message) << c.what;
        EXPECT_EQ(statuses.back(), UpdateStatus::idle()) << c.what;
        // The default pause is 200 milliseconds; 0.19 seconds leaves a little room for timing.
        EXPECT_GE(recorder.seconds_between(c.before_error.size(), c.before_error.size() + 1), 0.19) << c.what;
        expect_untouched();
    }
    ::setenv("TMPDIR", temp_.c_str(), 1);
}

TEST_F(Updater, ErrorPauseIsTwoSeconds)
{
    // The listing itself fails, so the run does not get as far as a download and needs no route
    // for one.
    server_->set_routes({{"/tintwell/versions", {500, "down"}}});
    Recorder recorder;
    EXPECT_EQ(
        run(updater(std::chrono::milliseconds(2000)), recorder),
        (std::vector{UpdateStatus::checking(), UpdateStatus::error("API error (500): down"), UpdateStatus::idle()}));
    EXPECT_GE(recorder.seconds_between(1, 2), 1.9);
}

TEST_F(Updater, WithoutCallbackRunsSilentlyAndNeverPauses)
{
    // A pause this long would overrun the run's time limit.
    auto slow = updater(std::chrono::hours(1));
    server_->set_routes({{"/tintwell/versions", {500, "down"}}});
    // run_to_end throws after 20 seconds, so even one pause of an hour would fail the test.
    test::run_to_end(slow.check_and_install_updates_with_callback(std::nullopt), std::chrono::seconds(20));
    serve(R"({"versions":[)" + record("0.5.2", kPlatform, digest_) + "]}", {});
    test::run_to_end(slow.check_and_install_updates_with_callback(std::nullopt), std::chrono::seconds(20));
    expect_untouched();
    // The installing run comes last, because the check above needs the original program still in
    // place. It shows that an update also works with nobody listening.
    serve(R"({"versions":[)" + record("0.5.3", kPlatform, digest_) + "]}", {});
    test::run_to_end(slow.check_and_install_updates_with_callback(std::nullopt), std::chrono::seconds(20));
    EXPECT_EQ(test::read_file(executable_), test::read_file(FAKE_APP_053));
}

TEST_F(Updater, SweepsLeftoversOfKilledRunsAndNothingElse)
{
    // The planted links lead here. A sweep that followed them would delete "keep".
    fs::path outside = scratch_.path() / "outside";
    fs::create_directories(outside);
    test::write_file(outside / "keep", "not ours");
    fs::path beside = executable_.parent_path();
    // Name → whether a run must remove it. Nothing holds these, whatever their age: killed runs left them.
    std::vector<std::pair<fs::path, bool>> items{
        {temp_ / "tintwell-update-AbC123", true},   {temp_ / "tintwell-extract-x1Y2z3", true},
        {temp_ / "tintwell-update-Fresh1", true},   {temp_ / "tintwell-update-notes", false},
        {temp_ / "tintwell-update-ABCDEFG", false}, {temp_ / "other-AbC123", false},
        {temp_ / "tintwell-update-File01", false},  {temp_ / "tintwell-update-Link01", false},
        {beside / ".tintwell.Q9w8E7", true},        {beside / ".tintwell.Fresh2", true},
        {beside / ".tintwell.abc", false},          {beside / ".other.Q9w8E7", false},
        {beside / ".tintwell.L1nk00", false},       {beside / ".tintwell.D1r000", false},
    };
    // The table's rule is a known prefix followed by exactly six letters or digits: "notes" has
    // five and "ABCDEFG" seven, so both stay. The kind must fit as well. In the temporary folder
    // only real directories go, beside the executable only regular files, which is why File01,
    // D1r000 and the links stay despite fitting names.
    for (const auto& [path, removed] : items) {
        std::string name = path.filename().string();
        // The planted name decides what is created: "Link" or "L1nk" makes a link, "File" a file
        // in the temporary folder, "D1r" a directory beside the executable.
        if (name.find("Link") != std::string::npos || name.find("L1nk") != std::string::npos) {
            fs::create_directory_symlink(outside, path);
            continue;
        }
        if (name.find("File") == std::string::npos &&
            (path.parent_path() == temp_ || name.find("D1r") != std::string::npos)) {
            fs::create_directories(path);
            test::write_file(path / kArchiveName, "partial");
        } else {
            test::write_file(path, "partial");
        }
    }
    // A folder a live run holds (here another updater of this process) stays, however old.
    auto live = platform::fs::TempDir::create("tintwell-update-");
    ASSERT_TRUE(live) << live.error().message;
    test::write_file(live->path() / kArchiveName, "growing");
    // Set after the file is written, because creating a file in a folder renews the folder's time.
    fs::last_write_time(live->path(), fs::file_time_type::clock::now() - std::chrono::hours(2));

    // The listed version equals the installed one, so nothing is installed and the sweep must
    // happen all the same.
    serve(R"({"versions":[)" + record("0.5.2", kPlatform, digest_) + "]}", {});
    Recorder recorder;
    run(updater(), recorder);
    // symlink_status looks at the link itself; a plain exists would follow it and report on the
    // target.
    for (const auto& [path, removed] : items) EXPECT_EQ(fs::exists(fs::symlink_status(path)), !removed) << path;
    EXPECT_EQ(test::read_file(live->path() / kArchiveName), "growing");
    EXPECT_EQ(test::read_file(outside / "keep"), "not ours");
    EXPECT_EQ(test::read_file(executable_), original_);
    // Clears the entries that were meant to stay, or TearDown would find the temporary folder not
    // empty. remove_all deletes a link without touching its target.
    for (const auto& [path, removed] : items) fs::remove_all(path);
}

// Runs killed at any moment (downloading, unpacking, copying the new build into place) leave folders and
// partial copies; the next run removes every one of them at once.
TEST_F(Updater, KilledRunsLeaveNothingAfterTheNextRun)
{
    // 32 MiB, or 33554432 bytes, make downloading, unpacking and copying last long enough for
    // kills to land in each. The archive stores the file uncompressed, so the download is just as
    // large.
    constexpr std::size_t size = 32 << 20;
    fs::path big = scratch_.path() / "big-build";
    test::write_file(big, std::string(size, '\x7f'));
    fs::path big_archive = scratch_.path() / "big.zip";
    test::make_zip(big_archive, {"stored:tintwell:" + big.string()});
    test::Route download;
    download.body_file = big_archive;
    serve(R"({"versions":[)" + record("0.5.3", kPlatform, test::sha256_hex_of_file(big_archive)) + "]}", download);
    // In the order update_child reads them: server URL, CA file, executable to replace.
    const std::vector<std::string> args = {server_->url(), server_->ca_file().string(), executable_.string()};
    // A child may have finished installing before its kill arrived, so each round puts the old
    // program back. copy_file fails on an existing target without the overwrite option.
    auto restore = [&] {
        if (test::read_file(executable_) != original_)
            fs::copy_file(FAKE_APP_052, executable_, fs::copy_options::overwrite_existing);
    };

    // One whole run, to know how long one takes.
    auto started = Clock::now();
    ASSERT_EQ(test::run(UPDATE_CHILD, args), 0);
    const auto whole = Clock::now() - started;
    // The child exits with 0 whether or not the update worked, so the size is what proves that a
    // full install was timed.
    ASSERT_EQ(fs::file_size(executable_), size);
    restore();

    auto leftovers = [&] {
        std::vector<fs::path> found;
        // Looks in both places where a run puts files: the temporary folder and the folder of the
        // executable.
        for (const fs::path& dir : {temp_, executable_.parent_path()})
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.path() != executable_) found.push_back(entry.path());
        return found;
    };
    // Starts a child, lets the given function decide how long to wait, then kills it. SIGKILL
    // cannot be caught, so the child cleans up nothing, and waitpid makes sure it is gone before
    // the program is restored. A failed ASSERT leaves just this lambda, not the test.
    auto kill_after = [&](auto until) {
        pid_t pid = test::start(UPDATE_CHILD, args);
        ASSERT_GT(pid, 0);
        until();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        restore();
    };
    constexpr int kills = 30;
    // Aims at the middle of 30 equal slices of a run: the first kill comes after 1/60 of its
    // length, the last after 59/60.
    for (int i = 0; i < kills; ++i) kill_after([&] { std::this_thread::sleep_for(whole * (i + 0.5) / kills); });
    // The last one surely while its download is under way.
    kill_after([&] {
        // Polls each millisecond until an update folder holds the archive file, which means the
        // download has begun. After 20 seconds it gives up and the kill happens anyway.
        for (auto deadline = Clock::now() + std::chrono::seconds(20); Clock::now() < deadline;) {
            bool downloading = false;
            for (const auto& entry : fs::directory_iterator(temp_))
                downloading |= entry.path().filename().string().rfind("tintwell-update-", 0) == 0 &&
                               fs::exists(entry.path() / kArchiveName);
            if (downloading) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Each run also removed what the run killed before it had left, so only the last one's remain here.
    const std::vector<fs::path> left = leftovers();
    EXPECT_FALSE(left.empty()) << "no kill landed while a run had its files";
    for (const fs::path& path : left) std::cout << "left by the last killed run: " << path.filename() << "\n";

    // With nothing newer listed, this run only cleans up, so the executable must still equal the
    // original afterwards.
    serve(R"({"versions":[)" + record("0.5.2", kPlatform, digest_) + "]}", {});
    Recorder recorder;
    run(updater(), recorder);
    EXPECT_EQ(leftovers(), std::vector<fs::path>{});
    EXPECT_EQ(test::read_file(executable_), original_);
}

TEST_F(Updater, FileErrorsSayWhatWasBeingWritten)
{
    // A file size limit stands in for a full disk: writes fail the same way, with another error.
    serve(R"({"versions":[)" + record("0.5.3", kPlatform, digest_) + "]}", {});
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored first because its default action would end the test process; with it
    // ignored, a write past the limit fails with "File too large".
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Copying the old limits keeps the hard one unchanged, so the soft limit can be raised again
    // without special rights.
    rlimit small = previous;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Recorder recorder;
    auto statuses = run(updater(), recorder);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The limit covers the whole process and is lifted before this check, so a failing ASSERT
    // cannot leave it in force for later tests.
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[1], UpdateStatus::downloading(v(0, 5, 3)));
    std::string expected = "File too large: writing the update archive ";
    EXPECT_EQ(statuses[2].message.substr(0, expected.size()), expected) << statuses[2].message;
    // The path of the temporary folder differs from run to run, so the start and the end of the
    // message are checked separately. The count equals the limit: the first 4096 bytes were
    // written before the failure.
    EXPECT_NE(statuses[2].message.find(kArchiveName + " (4096 bytes written)"), std::string::npos)
        << statuses[2].message;
    expect_untouched();
}

TEST_F(Updater, ArchiveIsNotHeldInMemory)
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer keeps every freed block resident for a while (one per TLS record here), which
    // says nothing about what the program holds.
    GTEST_SKIP() << "resident memory is not the program's own under AddressSanitizer";
#endif
    // 48 MiB; the bound at the end is a quarter of that, 12 MiB. Memory that grew with the archive
    // would go well past it.
    constexpr std::size_t size = 48 << 20;
    fs::path big = scratch_.path() / "big-build";
    test::write_file(big, std::string(size, '\x7f'));
    fs::path big_archive = scratch_.path() / "big.zip";
    test::make_zip(big_archive, {"stored:tintwell:" + big.string()});
    fs::remove(big);
    test::Route download;
    download.body_file = big_archive;
    serve(R"({"versions":[)" + record("0.5.3", kPlatform, test::sha256_hex_of_file(big_archive)) + "]}", download);
    // The network, digest and archive libraries are loaded by their first use, several MiB of their code
    // and data: load them before the baseline, which is to count what the update holds.
    ASSERT_TRUE(server_->client()->get({server_->url() + "/tintwell/versions", {}}));
    ASSERT_TRUE(platform::sha256::digest({}));
    ASSERT_TRUE(platform::zip::Reader::open(big_archive));
    // Taken after the libraries are loaded and just before the run, so the difference below
    // belongs to the update.
    std::size_t before = test::restart_peak_memory();
    Recorder recorder;
    ASSERT_EQ(run(updater(), recorder).back(), UpdateStatus::installed(v(0, 5, 3)));
    // Shows that the large build really went through the whole path, without which a low peak
    // would mean nothing.
    EXPECT_EQ(fs::file_size(executable_), size);
    // Holding the archive once, as a whole, would exceed this.
    std::size_t peak = test::peak_memory();
    EXPECT_LT(peak - before, size / 4) << "peak " << peak << " from " << before;
}

namespace {

// Reads everything the child writes until every writer has closed the pipe (bounded).
std::string read_until_closed(int fd, std::chrono::seconds limit)
{
    std::string out;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 100 milliseconds at a time, so the deadline is checked even when nothing
        // arrives. A timeout or an interrupted poll just goes round again.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero means that the last writer has closed its end. At the deadline the loop ends too,
        // and whatever was read so far is returned.
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

TEST_F(Updater, RunningProgramIsReplacedAndRestartsIntoTheNewBuild)
{
    // In each pair, index 0 is the reading end and index 1 the writing end. to_child becomes the
    // program's standard input, from_child its standard output.
    int to_child[2], from_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(from_child), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    // The child inherits the test's ends too. Unless it closes its copy of to_child[1], it would
    // hold its own input open and could not see the end of it.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::string program = executable_.string();
    std::string flag = "--wait-then-restart";
    // posix_spawn wants writable, null-terminated strings, hence the two named strings whose
    // data() is passed here.
    char* argv[] = {program.data(), flag.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);

    // The old build is running when its file is replaced.
    char first[64] = {};
    pollfd ready{from_child[0], POLLIN, 0};
    // Waiting for the first line, for at most 10 seconds, makes sure the old build is up before
    // the update begins.
    ASSERT_GT(::poll(&ready, 1, 10000), 0);
    // Reading one byte less than the zeroed buffer holds leaves a terminator for the string
    // comparison.
    ASSERT_GT(::read(from_child[0], first, sizeof first - 1), 0);
    EXPECT_STREQ(first, "tintwell-fake 0.5.2\n");

    serve(R"({"versions":[)" + record("0.5.3", kPlatform, digest_) + "]}", {});
    Recorder recorder;
    // Linux refuses to open a running program's file for writing, so this succeeds only if a new
    // file takes over the name. The old process keeps running from the old one.
    ASSERT_EQ(run(updater(), recorder).back(), UpdateStatus::installed(v(0, 5, 3)));

    // Restart: the old process starts the file at its remembered path and exits 0; the new build runs.
    ASSERT_EQ(::write(to_child[1], "go\n", 3), 3);
    ::close(to_child[1]);
    // The end shows only because the test closed its own copy of the writing end after the spawn.
    // The old and the new process must both have closed theirs as well.
    std::string rest = read_until_closed(from_child[0], std::chrono::seconds(20));
    ::close(from_child[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The old build's line was read before the update, so only the new build's output may be left.
    EXPECT_EQ(rest, "tintwell-fake 0.5.3\n");
}
