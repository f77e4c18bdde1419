#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// The leak check runs after main returns, when the engine has already
// unloaded its plug-in modules and the graphics driver: what they still hold
// could then no longer be traced to them (nor suppressed by name). In
// AddressSanitizer builds modules stay loaded, so what they hold stays
// reachable and only memory that nothing points to is reported.
extern "C" int dlclose(void *) {
    return 0;
}
#endif

int main(int argc, char **argv) {
    // Test programs also run during discovery, outside the test script's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
