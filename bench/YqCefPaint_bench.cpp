// A 1920x1080 off-screen paint through the browser library: the engine
// fills the view, hands it to the handler, whose delegate copies it into a
// QImage; against a plain memcpy of the same 8.3 MB.
#include "BrowserImpl.h"
#include "BrowserPaint.h"
#include "YqCef.h"
#include "YqCefConfig.h"
#include "YqCefHandlerDelegate.h"
#include "YqCefManager.h"
#include "YqCefSetting.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Each frame is 1920 x 1080 pixels at 4 bytes, 8,294,400 bytes, the figure both benchmarks report
// per iteration.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class CopyingDelegate : public YqCefHandlerDelegate {
public:
    void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool, bool, bool) override {}
    void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefLoadHandler::TransitionType) override {}
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override {}
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefLoadHandler::ErrorCode, const CefString &,
                     const CefString &) override {}
    void OnPaint(CefRefPtr<CefBrowser>, CefRenderHandler::PaintElementType, const CefRenderHandler::RectList &,
                 const void *buffer, int width, int height) override {
        // The image is reallocated only when the size changes, so after the first paint each call
        // is a bare copy into the existing buffer.
        if (image.width() != width || image.height() != height) {
            image = QImage(width, height, QImage::Format_ARGB32);
        }
        // Four bytes per pixel to match Format_ARGB32; both sides are widened to size_t before
        // multiplying.
        std::memcpy(image.bits(), buffer, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        // PaintRig polls this count to know the first frame has arrived.
        ++paints;
    }
    // The view is always reported as 1920x1080.
    void GetViewRect(CefRefPtr<CefBrowser>, CefRect &rect) override { rect = CefRect(0, 0, kWidth, kHeight); }
    void OnAfterCreated(CefRefPtr<CefBrowser> created) override { browser = created; }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override {}
    bool DoClose(CefRefPtr<CefBrowser>) override { return false; }
    void OnInvokeMethod(const QString &, const QString &) override {}

    QImage image;
    CefRefPtr<CefBrowser> browser;
    int paints = 0;
};

// One engine and one painted browser for the whole run.
struct PaintRig {
    PaintRig() {
        // Static because QApplication keeps references to argc and argv, which must outlive it.
        static int argc = 1;
        static std::string program = QDir::currentPath().toStdString() + "/YqCefPaint_bench";
        static char *argv[] = {program.data(), nullptr};
        // Set before QApplication is built, since the platform plugin is chosen at construction.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        host = std::make_unique<QWidget>();
        config = std::make_unique<YqCefConfig>();
        config->setBrowserSubProcessPath(QCoreApplication::applicationDirPath() + "/BrowserTestChild");
        config->setWindowlessRenderingEnabled(true);
        config->SetCefLogFilePath(dir.filePath("engine.log"));
        YqCefManager::GetInstance()->SetCefConfig(config.get());
        started = YqCefManager::GetInstance()->Initialize(argc, argv);
        const QString page = dir.filePath("page.html");
        std::ofstream(page.toStdString()) << "<html><body bgcolor=\"#204060\"></body></html>";
        auto setting = std::make_unique<YqCefSetting>();
        setting->SetIfOffScreenRendering(true);
        setting->setWindowlessFrameRate(60);
        // Browser creation is attempted only when the engine started.
        created =
            started && cef.CreateBrowser(host.get(), &delegate, "file://" + page.toStdString(), std::move(setting));
        QElapsedTimer timer;
        timer.start();
        // Pumps Qt events in slices of at most 5 ms until the first paint arrives or 20 s pass; a
        // failed creation skips the wait.
        while (created && delegate.paints == 0 && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    ~PaintRig() {
        cef.CloseBrowser();
        YqCefManager::GetInstance()->UnInitialize();
        // The manager's config pointer is cleared here because the config object itself is freed
        // afterwards, when the members are destroyed.
        YqCefManager::GetInstance()->SetCefConfig(nullptr);
    }
    bool ready() const { return delegate.paints > 0 && delegate.browser != nullptr; }

    // Members are destroyed in reverse order, so cef goes first and the QApplication last, after
    // the widget it hosts.
    std::unique_ptr<QApplication> app;
    QTemporaryDir dir;
    std::unique_ptr<YqCefConfig> config;
    bool started = false;
    bool created = false;
    std::unique_ptr<QWidget> host;
    CopyingDelegate delegate;
    YqCef cef;
};

PaintRig &Rig() {
    // Built on first call and kept until exit, so the engine starts once however many times the
    // benchmark runs.
    static PaintRig rig;
    return rig;
}

void BM_OffScreenPaint1080p(benchmark::State &state) {
    PaintRig &rig = Rig();
    // Without a first paint and a created browser the benchmark reports an error instead of timing
    // nothing.
    if (!rig.ready()) {
        state.SkipWithError("no painted browser");
        return;
    }
    auto *browser = dynamic_cast<browser_engine::BrowserImpl *>(rig.delegate.browser.get());
    for (auto _ : state) {
        browser_engine::PaintViewNow(*browser);
        // Marks the delegate's pixel buffer as used so the work feeding it is not dropped.
        benchmark::DoNotOptimize(rig.delegate.image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_OffScreenPaint1080p)->Unit(benchmark::kMillisecond);

void BM_Memcpy1080p(benchmark::State &state) {
    const size_t size = size_t(kWidth) * kHeight * 4;
    // Both buffers are written before the loop, so page faults fall outside the timing.
    std::vector<uint8_t> source(size, 0x5a);
    std::vector<uint8_t> target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        // ClobberMemory makes the compiler treat the copied bytes as read, so the memcpy is kept.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMillisecond);

} // namespace
