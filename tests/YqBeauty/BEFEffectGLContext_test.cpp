// The GL context on the surfaceless EGL display: its life cycle and failures.
#include "BEFEffectGLContext.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override { BEGLFunctions::Load(); }
};

TEST_F(GLContextTest, LifeCycleAndItsMisuses) {
    LogCapture log;
    BEFEffectGLContext context;
    EXPECT_FALSE(context.makeCurrentContext());
    EXPECT_TRUE(log.Contains("[YqBeauty] MakeCurrent failed"));
    EXPECT_FALSE(context.releaseGLContext());
    EXPECT_TRUE(log.Contains("u need initGLContext before releaseGLContext"));
    EXPECT_FALSE(context.swapBuffers());

    ASSERT_TRUE(context.SetWindow(0));
    EXPECT_TRUE(log.Contains("EGL init with version"));
    EXPECT_TRUE(log.Contains("Create ES3 Context Success"));
    EXPECT_TRUE(log.Contains("initialize gl context success!"));
    EXPECT_EQ(context.ClientVersion(), 3);

    EXPECT_FALSE(context.initGLContext());
    EXPECT_TRUE(log.Contains("u already have glContext, u need releaseGLContext before initGLContext"));
    // The first context is intact.
    EXPECT_TRUE(context.makeCurrentContext());
    EXPECT_TRUE(context.swapBuffers());
    EXPECT_TRUE(context.doneCurrentContext());

    EXPECT_TRUE(context.releaseGLContext());
    EXPECT_FALSE(context.IsCreated());
    EXPECT_FALSE(context.makeCurrentContext());
    // And again.
    ASSERT_TRUE(context.initGLContext());
    EXPECT_TRUE(context.releaseGLContext());
}

TEST_F(GLContextTest, WindowConfigListWithNoMatchingConfigFailsCleanly) {
    LogCapture log;
    BEFEffectGLContext context;
    // The window list on the surfaceless display: no window surface can be
    // made (or, on other drivers, no config matches); both versions fail.
    EXPECT_FALSE(context.SetWindow(static_cast<EGLNativeWindowType>(1)));
    EXPECT_EQ(log.Count("some config is wrong") + log.Count("create egl surface failed"), 2u) << log.All();
    EXPECT_TRUE(log.Contains("Create ESX Context Failed"));
    EXPECT_FALSE(context.IsCreated());
    EXPECT_FALSE(context.makeCurrentContext());

    // The display still serves other contexts.
    BEFEffectGLContext other;
    EXPECT_TRUE(other.SetWindow(0));
    EXPECT_TRUE(other.makeCurrentContext());
    EXPECT_TRUE(other.doneCurrentContext());
    EXPECT_TRUE(other.releaseGLContext());
}

TEST_F(GLContextTest, ReleasingOneContextKeepsTheSharedDisplayForTheOthers) {
    BEFEffectGLContext first;
    BEFEffectGLContext second;
    ASSERT_TRUE(first.SetWindow(0));
    ASSERT_TRUE(second.SetWindow(0));
    EXPECT_TRUE(first.releaseGLContext());
    EXPECT_TRUE(second.makeCurrentContext());
    EXPECT_TRUE(second.doneCurrentContext());
    EXPECT_TRUE(second.releaseGLContext());
    // After the last user the display is initialised anew.
    ASSERT_TRUE(first.initGLContext());
    EXPECT_TRUE(first.makeCurrentContext());
    EXPECT_TRUE(first.doneCurrentContext());
    EXPECT_TRUE(first.releaseGLContext());
}

} // namespace
