// The GL context on the surfaceless EGL display: its life cycle, failures
// and program-cache step.
#include "BEFEffectGLContext.h"
#include "BEFEffectProgramCache.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One recorded call to the program-cache resize entry point; equality compares all three arguments
// so a whole vector of calls can be checked with EXPECT_EQ.
struct ResizeCall {
    EGLDisplay display;
    EGLint limit;
    EGLenum mode;
    bool operator==(const ResizeCall &o) const { return display == o.display && limit == o.limit && mode == o.mode; }
};

// RecordResize appends here across tests and cases, so each user clears it before the step it
// checks.
std::vector<ResizeCall> g_resizes;

// Has the resize entry point's signature; it records its arguments and returns 0, touching no
// display.
EGLint RecordResize(EGLDisplay display, EGLint limit, EGLenum mode) {
    g_resizes.push_back({display, limit, mode});
    return 0;
}

class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override { BEGLFunctions::Load(); }
};

TEST_F(GLContextTest, LifeCycleAndItsMisuses) {
    LogCapture log;
    BEFEffectGLContext context;
    // With no context yet, each operation fails, and the first two log why.
    EXPECT_FALSE(context.makeCurrentContext());
    EXPECT_TRUE(log.Contains("[YqBeauty] MakeCurrent failed"));
    EXPECT_FALSE(context.releaseGLContext());
    EXPECT_TRUE(log.Contains("u need initGLContext before releaseGLContext"));
    EXPECT_FALSE(context.swapBuffers());

    // SetWindow with 0 also initialises the context, as the three log lines and a client version
    // of 3 show.
    ASSERT_TRUE(context.SetWindow(0));
    EXPECT_TRUE(log.Contains("EGL init with version"));
    EXPECT_TRUE(log.Contains("Create ES3 Context Success"));
    EXPECT_TRUE(log.Contains("initialize gl context success!"));
    EXPECT_EQ(context.ClientVersion(), 3);

    // A second init is refused while a context is held, and the held context keeps working
    // afterwards.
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
    // Each of the two client versions tried fails once, for either logged reason, so the sum is 2;
    // the full log is printed on a mismatch.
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

// The display is shared by every context object: releasing first must not end it while second
// still holds a context.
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

// The step where Mesa cannot show it: no extension text, an ES 2 context, and
// a display naming the extension without its resize entry point.
TEST(ProgramCacheStep, AttributesAndResizeFollowTheExtensionText) {
    // An arbitrary handle value; the cases check that it reaches the resize call unchanged.
    const EGLDisplay display = reinterpret_cast<EGLDisplay>(0x5151);
    // The one resize call expected when the extension is offered and the entry point is given.
    const std::vector<ResizeCall> resized = {{display, 0xA00000, 0x3457}};
    struct Case {
        const char *name;
        const char *extensions;
        bool resolved; // the resize entry point was found
        int version;
        std::vector<EGLint> attributes;
        std::vector<ResizeCall> resizes;
    };
    // No extension text gives only the version pair; text naming the extension adds the 0x3459
    // pair even without the entry point, and resize is called only when the entry point is given.
    const Case cases[] = {
        {"text unknown", nullptr, true, 3, {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE}, {}},
        {"offered, ES 2",
         "EGL_ANGLE_program_cache_control",
         true,
         2,
         {EGL_CONTEXT_CLIENT_VERSION, 2, 0x3459, 1, EGL_NONE},
         resized},
        {"offered without the resize entry point",
         "EGL_ANGLE_program_cache_control",
         false,
         3,
         {EGL_CONTEXT_CLIENT_VERSION, 3, 0x3459, 1, EGL_NONE},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // RecordResize appends to the global, so it is emptied for each case.
        g_resizes.clear();
        EXPECT_EQ(BEFEffectProgramCache::ContextAttributes(display, c.version, c.extensions,
                                                           c.resolved ? &RecordResize : nullptr),
                  c.attributes);
        EXPECT_EQ(g_resizes, c.resizes);
    }
}

// Mesa's display offers no program cache, so its contexts are made without
// the step; told that the display offers it, the context asks for the cache
// (the switch is taken out again before Mesa, which does not know it) after
// the display's cache was resized.
namespace mesa {
// The real query and create functions, captured before the table is edited, so the wrappers can
// forward to Mesa.
PFNEGLQUERYSTRINGPROC g_query = nullptr;
PFNEGLCREATECONTEXTPROC g_create = nullptr;
// When true, QueryString appends the extension name to Mesa's real extension text.
bool g_offer = false;
std::vector<std::vector<EGLint>> g_created;

const char *QueryString(EGLDisplay display, EGLint name) {
    // Static so the returned pointer stays valid after return; each offering call overwrites it.
    static std::string text;
    const char *real = g_query(display, name);
    // Other names, the not-offered case and a null answer pass through unchanged.
    if (name != EGL_EXTENSIONS || !g_offer || real == nullptr) {
        return real;
    }
    text = std::string(real) + " EGL_ANGLE_program_cache_control";
    return text.c_str();
}

EGLContext CreateContext(EGLDisplay display, EGLConfig config, EGLContext share, const EGLint *attributes) {
    std::vector<EGLint> asked;
    std::vector<EGLint> passed;
    // Steps over key-value pairs up to EGL_NONE; the asked list keeps every pair, the passed list
    // drops the 0x3459 pair.
    for (const EGLint *a = attributes; *a != EGL_NONE; a += 2) {
        asked.insert(asked.end(), {a[0], a[1]});
        if (a[0] != 0x3459) {
            passed.insert(passed.end(), {a[0], a[1]});
        }
    }
    // The terminators make the recorded list comparable with the expected lists, which end in
    // EGL_NONE.
    asked.push_back(EGL_NONE);
    passed.push_back(EGL_NONE);
    g_created.push_back(asked);
    return g_create(display, config, share, passed.data());
}
} // namespace mesa

TEST_F(GLContextTest, ProgramCacheStepOnMesa) {
    // Copies the whole table at construction; the destructor puts it back even when an ASSERT
    // leaves the test early, so later tests see real EGL.
    const struct Restore {
        BEEGLTable saved = BEGLFunctions::EGL();
        ~Restore() {
            BEGLFunctions::EditEGL([this](BEEGLTable &t) { t = saved; });
        }
    } restore;
    const BEEGLTable &saved = restore.saved;
    // Taken from the copy, so the wrappers forward to the real functions and not to themselves.
    mesa::g_query = saved.QueryString;
    mesa::g_create = saved.CreateContext;
    BEGLFunctions::EditEGL([](BEEGLTable &t) {
        t.QueryString = &mesa::QueryString;
        t.CreateContext = &mesa::CreateContext;
        t.ProgramCacheResizeANGLE = &RecordResize;
    });
    // Called with the same platform and native display, the real function returns the display the
    // context will use, so the expected resize call can name it.
    const EGLDisplay display = saved.GetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    struct Case {
        const char *name;
        bool offer;
        std::vector<EGLint> attributes;
        std::vector<ResizeCall> resizes;
    };
    const Case cases[] = {
        {"as Mesa is", false, {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE}, {}},
        {"offered", true, {EGL_CONTEXT_CLIENT_VERSION, 3, 0x3459, 1, EGL_NONE}, {{display, 0xA00000, 0x3457}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mesa::g_offer = c.offer;
        mesa::g_created.clear();
        g_resizes.clear();
        // A fresh context per case, so SetWindow creates exactly one context and the record holds
        // one list.
        BEFEffectGLContext context;
        ASSERT_TRUE(context.SetWindow(0));
        EXPECT_EQ(mesa::g_created, std::vector<std::vector<EGLint>>{c.attributes});
        EXPECT_EQ(g_resizes, c.resizes);
        EXPECT_TRUE(context.makeCurrentContext());
        EXPECT_TRUE(context.doneCurrentContext());
        EXPECT_TRUE(context.releaseGLContext());
    }
    // Asked through the real function, the display must not list the extension, so the offered
    // case came only from the wrapper.
    const char *extensions = saved.QueryString(display, EGL_EXTENSIONS);
    EXPECT_TRUE(extensions == nullptr || std::strstr(extensions, "EGL_ANGLE_program_cache_control") == nullptr);
}

} // namespace
