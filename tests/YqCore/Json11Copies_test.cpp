// The JSON library exists once in a process that loads both the core and
// the IM SDK: a copy inside each shared library would put the same symbols
// and statics in two objects (and sanitizer builds refuse such programs).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// The file that defines the JSON value's constructor as seen from a loaded
// library (its own copy if it has one, else the one it depends on).
std::string DefiningFile(const char *library) {
    void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return std::string("not loaded: ") + library;
    }
    void *symbol = dlsym(handle, "_ZN6json114JsonC1Ev"); // json11::Json::Json()
    Dl_info info = {};
    const bool found = symbol != nullptr && dladdr(symbol, &info) != 0 && info.dli_fname != nullptr;
    dlclose(handle);
    if (!found) {
        return std::string("no JSON value constructor reachable from ") + library;
    }
    const std::string path = info.dli_fname;
    return path.substr(path.rfind('/') + 1);
}

} // namespace

TEST(Json11Copies, CoreAndImSdkShareOneLibrary) {
    EXPECT_EQ(DefiningFile("libYqCore.so"), "libjson11.so");
    EXPECT_EQ(DefiningFile("libImSdk.so"), "libjson11.so");
}
