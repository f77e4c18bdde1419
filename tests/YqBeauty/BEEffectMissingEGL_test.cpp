// The effect engine when the EGL library cannot be loaded: construction and
// Init still succeed, frames are refused.
#include "BEGLFunctions.h"
#include "BeautyTestSupport.h"
#include "ByEffectHandle.h"
#include "EffectSdkControl.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(MissingEGLTest, ConstructionAndInitSucceedRenderFails) {
    // Must run before the handle is built, because construction is where the EGL library is loaded
    // and logged; this name never resolves, yet the load message below still appears.
    BEGLFunctions::SetLibraryName(BEGLFunctions::kEGL, "libEGL-not-installed.so.1");
    LogCapture log;
    ByEffectHandle handle;
    EXPECT_TRUE(log.Contains("Succeed to load egl dll!"));
    handle.SetResourceDir(ProgramFolder().c_str());
    // Init still reports success although no windowing connection could be opened, as the next log
    // check shows.
    EXPECT_TRUE(handle.Init());
    EXPECT_TRUE(log.Contains("Unable to open connection to local windowing system"));
    const auto src = FlatFrame(1280, 720, 1, 2, 3);
    std::vector<uint8_t> dst(src.size(), 0xEE);
    EXPECT_FALSE(handle.Render(src.data(), dst.data()));
    EXPECT_TRUE(log.Contains("MakeCurrent failed"));
    // The 0xEE fill must come back untouched: a refused frame writes nothing to the destination.
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0xEE; }));
    handle.Release();
    EXPECT_TRUE(log.Contains("beauty effect handle release!"));
}

} // namespace
