#include "TestShutdown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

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

namespace yqtest {
namespace {

std::vector<std::function<void()>> &EndSteps() {
    static std::vector<std::function<void()>> steps;
    return steps;
}

// A failed assertion in a global environment's set-up makes Google Test mark
// every test as skipped, and the test runner then counts the program as
// skipped, not failed. A program whose set-up failed ends here, failing,
// before any test is marked.
class SetUpFailureEnds : public testing::EmptyTestEventListener {
    void OnEnvironmentsSetUpEnd(const testing::UnitTest &unit) override {
        if (unit.ad_hoc_test_result().Failed()) {
            std::fprintf(stderr, "Global test set-up failed; no test of this program ran.\n");
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
};

} // namespace

void AtEndOfTests(std::function<void()> step) {
    EndSteps().push_back(std::move(step));
}

void RunEndOfTests() {
    std::vector<std::function<void()>> steps;
    steps.swap(EndSteps());
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        (*it)();
    }
}

} // namespace yqtest

int main(int argc, char **argv) {
    // Test programs also run during discovery, outside the test script's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new yqtest::SetUpFailureEnds);
    const int result = RUN_ALL_TESTS();
    yqtest::RunEndOfTests();
    return result;
}
