// A stand-in for the program in the install-and-restart test: prints its version; with
// "--wait-then-restart" it waits for a line on standard input, then restarts itself.
#include <exe/executable.h>

#include <cstdio>
#include <cstring>

#include <signal.h>

int main(int argc, char** argv)
{
    auto path = platform::exe::executable_path();  // remembered before anything replaces the file
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    std::printf("tintwell-fake %s%s\n", FAKE_VERSION, sigismember(&blocked, SIGTERM) ? " (SIGTERM blocked)" : "");
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "--wait-then-restart") == 0) {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) return 2;
        if (!path) {
            std::fprintf(stderr, "no executable path: %s\n", path.error().message.c_str());
            return 3;
        }
        // Restart as a pool thread would: with every signal blocked.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        const platform::Error failed = platform::exe::restart(*path);
        std::fprintf(stderr, "restart failed: %s\n", failed.message.c_str());
        return 1;
    }
    return 0;
}
