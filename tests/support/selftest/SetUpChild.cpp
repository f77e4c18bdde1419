// A test program whose global set-up fails when YQ_SETUP_FAILS is set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class MaybeFailingSetUp : public testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(std::getenv("YQ_SETUP_FAILS"), nullptr) << "set-up failed on purpose"; }
};

[[maybe_unused]] auto *const g_setUp = testing::AddGlobalTestEnvironment(new MaybeFailingSetUp);

} // namespace

TEST(SetUpChild, Body) {
    std::printf("the test body ran\n");
}
