// A stand-in for the program in the install-and-restart test: prints its version; with
// "--wait-then-restart" it waits for a line on standard input, then restarts itself.
#include <exe/executable.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <signal.h>
#endif

int main(int argc, char** argv)
{
    auto path = platform::exe::executable_path();  // remembered before anything replaces the file
#ifdef _WIN32
    std::printf("tintwell-fake %s\n", FAKE_VERSION);
#else
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    std::printf("tintwell-fake %s%s\n", FAKE_VERSION, sigismember(&blocked, SIGTERM) ? " (SIGTERM blocked)" : "");
#endif
    std::fflush(stdout);
    // A restarted program's standard output may lead nowhere (Windows passes no handles on): it also
    // says it started in this file.
    if (const char* mark = std::getenv("TINTWELL_FAKE_MARK")) {
        if (std::FILE* file = std::fopen(mark, "ab")) {  // binary: the same bytes on every system
            std::fprintf(file, "%s\n", FAKE_VERSION);
            std::fclose(file);
        }
    }
    if (argc > 1 && std::strcmp(argv[1], "--wait-then-restart") == 0) {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) return 2;
        if (!path) {
            std::fprintf(stderr, "no executable path: %s\n", path.error().message.c_str());
            return 3;
        }
#ifndef _WIN32
        // Restart as a pool thread would: with every signal blocked.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
#endif
        const platform::Error failed = platform::exe::restart(*path);
        std::fprintf(stderr, "restart failed: %s\n", failed.message.c_str());
        return 1;
    }
    return 0;
}
