#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
    // Test programs also run during discovery, outside the test script's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
