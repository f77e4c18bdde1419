// A stand-in browser process for the render program's watcher tests: it
// starts the program given as its first argument with the other arguments and
// "--parent_pid=<own pid>", passes its descriptor 3 on, prints the child's pid
// and waits to be killed (it gives up after two minutes).
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

int main(int argc, char **argv) {
    if (argc < 2) {
        return 2;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    args.push_back("--parent_pid=" + std::to_string(getpid()));
    std::vector<char *> words;
    for (std::string &arg : args) {
        words.push_back(arg.data());
    }
    words.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, words[0], nullptr, nullptr, words.data(), environ) != 0) {
        return 3;
    }
    std::printf("%d\n", int(pid));
    std::fflush(stdout);
    for (int i = 0; i < 120; ++i) {
        sleep(1);
    }
    return 0;
}
