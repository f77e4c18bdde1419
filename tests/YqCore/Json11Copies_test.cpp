// The JSON library exists once in a process that loads both the core and
// the IM SDK: a copy inside each shared library would put the same symbols
// and statics in two objects (and sanitizer builds refuse such programs).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {

// The file that defines a JSON value constructor as seen from a library of
// the programs' folder (its own copy if it has one, else the one it
// depends on).
std::string DefiningFile(const char *library) {
    const auto path = std::filesystem::read_symlink("/proc/self/exe").parent_path() / library;
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return std::string("cannot load ") + library + ": " + dlerror();
    }
    void *symbol = dlsym(handle, "_ZN6json114JsonC1Ed"); // json11::Json::Json(double)
    Dl_info info = {};
    std::string file = std::string("no JSON value constructor reachable from ") + library;
    if (symbol != nullptr && dladdr(symbol, &info) != 0 && info.dli_fname != nullptr) {
        file = std::filesystem::path(info.dli_fname).filename().string();
    }
    dlclose(handle);
    return file;
}

} // namespace

TEST(Json11Copies, CoreAndImSdkShareOneLibrary) {
    EXPECT_EQ(DefiningFile("libYqCore.so"), "libjson11.so");
    EXPECT_EQ(DefiningFile("libImSdk.so"), "libjson11.so");
}
