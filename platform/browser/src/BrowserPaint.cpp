// Painting of browsers. A windowless browser paints its whole view in one
// colour after its main frame has loaded, again after WasResized and
// Invalidate, at most windowless_frame_rate times a second: the body's
// bgcolor, else the background colour. A windowed browser gets a native
// child window of its parent on the engine's X connection, filled alike.
#include "BrowserPaint.h"

#include "BrowserImpl.h"
#include "EngineState.h"
#include "NativeChildWindow.h"
#include "PagePixels.h"
#include "cef_log.h"
#include "cef_task.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace browser_engine {

namespace {

constexpr int kDefaultFrameRate = 30;
constexpr int kMaxFrameRate = 60;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t PageColor(const BrowserImpl &browser) {
    uint32_t argb = 0;
    if (!browser.m_bodyBgColor.empty() && ParseHtmlColor(browser.m_bodyBgColor, &argb)) {
        return argb;
    }
    return EffectiveBackground(browser.Settings().background_color, State().settings.background_color);
}

bool Windowless(const BrowserImpl &browser) {
    return browser.WindowInfo().windowless_rendering_enabled != 0;
}

// Paints now when the frame interval has passed since the last paint, else
// once when it has; requests in between share that one paint.
void SchedulePaint(BrowserImpl &browser) {
    if (!Windowless(browser) || !browser.m_painting || browser.m_paintQueued) {
        return;
    }
    const int64_t interval = 1000 / browser.GetWindowlessFrameRate();
    const int64_t wait = std::max<int64_t>(0, browser.m_lastPaintMs + interval - NowMs());
    browser.m_paintQueued = true;
    CefRefPtr<BrowserImpl> self(&browser);
    CefPostDelayedTask(
        TID_UI,
        [self] {
            self->m_paintQueued = false;
            if (self->IsValid() && self->m_painting) {
                PaintViewNow(*self);
            }
        },
        wait);
}

} // namespace

void PaintViewNow(BrowserImpl &browser) {
    if (!Windowless(browser) || !browser.m_painting) {
        return;
    }
    const CefRefPtr<CefRenderHandler> handler = browser.GetClient()->GetRenderHandler();
    if (!handler) {
        return;
    }
    CefRect rect = browser.m_viewRect;
    handler->GetViewRect(&browser, rect);
    browser.m_viewRect = rect;
    browser.m_lastPaintMs = NowMs();
    if (rect.IsEmpty()) {
        return;
    }
    FillBgra(browser.m_viewPixels, rect.width, rect.height, PageColor(browser));
    const CefRenderHandler::RectList dirty{CefRect(0, 0, rect.width, rect.height)};
    handler->OnPaint(&browser, PET_VIEW, dirty, browser.m_viewPixels.data(), rect.width, rect.height);
}

CefWindowHandle BrowserImpl::GetWindowHandle() {
    return WindowInfo().window;
}

void BrowserImpl::WasResized() {
    BrowserEngineInput call;
    call.call = "WasResized";
    RecordInput(std::move(call));
    SchedulePaint(*this);
}

void BrowserImpl::WasHidden(bool hidden) {
    LOG(VERBOSE) << "WasHidden(" << hidden << ") on browser " << Id();
}

void BrowserImpl::NotifyScreenInfoChanged() {}

void BrowserImpl::Invalidate(PaintElementType type) {
    if (type == PET_VIEW) {
        SchedulePaint(*this);
    }
}

int BrowserImpl::GetWindowlessFrameRate() {
    const int rate = m_frameRate > 0 ? m_frameRate : Settings().windowless_frame_rate;
    return rate > 0 ? std::min(rate, kMaxFrameRate) : kDefaultFrameRate;
}

void BrowserImpl::SetWindowlessFrameRate(int frameRate) {
    m_frameRate = std::max(frameRate, 0);
}

void PaintBrowserCreated(BrowserImpl &browser) {
    if (Windowless(browser)) {
        return;
    }
    const CefWindowInfo &info = browser.WindowInfo();
    browser.m_nativeWindow =
        NativeChildWindow::Create(info.parent_window, info.bounds.width, info.bounds.height, PageColor(browser));
    if (!browser.m_nativeWindow) {
        LOG(WARNING) << "Browser " << browser.Id() << " has no native window (parent " << info.parent_window << ")";
        return;
    }
    browser.MutableWindowInfo().window = browser.m_nativeWindow->Handle();
}

void PaintMainFrameLoaded(BrowserImpl &browser) {
    if (browser.m_nativeWindow) {
        browser.m_nativeWindow->Paint(PageColor(browser));
    }
    browser.m_painting = true;
    SchedulePaint(browser);
}

void PaintBrowserClosing(BrowserImpl &browser) {
    browser.m_painting = false;
    browser.m_nativeWindow.reset();
    browser.MutableWindowInfo().window = 0;
}

} // namespace browser_engine
