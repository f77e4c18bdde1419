// A small program the helper tests start: writes its pid and whether it
// leads its own session to the file named by YQ_TEST_CHILD_OUT, then exits.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char *out = std::getenv("YQ_TEST_CHILD_OUT");
    if (out == nullptr) {
        return 2;
    }
    const std::string temp = std::string(out) + ".tmp";
    FILE *file = std::fopen(temp.c_str(), "w");
    if (file == nullptr) {
        return 3;
    }
    std::fprintf(file, "%d %d\n", static_cast<int>(getpid()), getsid(0) == getpid() ? 1 : 0);
    std::fclose(file);
    return std::rename(temp.c_str(), out) == 0 ? 0 : 4;
}
