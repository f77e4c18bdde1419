// One load of the browser process, step by step: the client's request
// hooks and resource handler on the IO thread, else a file or the network.
#include "ResourceFetch.h"

#include "EngineState.h"
#include "cef_log.h"
#include "cef_task.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <atomic>

namespace browser_engine {

namespace {

// The 32 MiB cap applies both to file reads and to bodies streamed from a resource handler.
constexpr size_t kMaxBody = 32u * 1024 * 1024;
constexpr int kReadChunk = 64 * 1024;
// The count persists across restarts, so the eleventh redirect from handlers fails the load.
constexpr int kMaxHandlerRedirects = 10;

// This matches by suffix, case-sensitively, and the first hit wins. For example, "a.HTML" falls
// through to application/octet-stream.
std::string MimeOfPath(const std::string &path) {
    static const std::pair<const char *, const char *> kTypes[] = {
        {".html", "text/html"}, {".htm", "text/html"},         {".js", "application/javascript"},
        {".css", "text/css"},   {".json", "application/json"}, {".txt", "text/plain"},
        {".png", "image/png"},  {".svg", "image/svg+xml"},     {".jpg", "image/jpeg"}};
    for (const auto &type : kTypes) {
        const std::string extension = type.first;
        if (path.size() >= extension.size() &&
            path.compare(path.size() - extension.size(), extension.size(), extension) == 0) {
            return type.second;
        }
    }
    return "application/octet-stream";
}

FetchResult ReadFileUrl(const std::string &url) {
    FetchResult result;
    // toLocalFile gives an empty path for URLs that are not local files, and that is reported
    // below as not found.
    const QString path = QUrl(QString::fromStdString(url)).toLocalFile();
    QFile file(path);
    if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        result.error = ERR_FILE_NOT_FOUND;
        return result;
    }
    // An oversized file fails before any byte is read.
    if (file.size() > qint64(kMaxBody)) {
        result.error = ERR_FAILED;
        return result;
    }
    const QByteArray bytes = file.readAll();
    result.body.assign(bytes.constData(), size_t(bytes.size()));
    result.status = 200;
    result.mimeType = MimeOfPath(path.toStdString());
    result.finalUrl = url;
    return result;
}

struct Job;

// Continues a step a client left pending; once only, from any thread.
class JobCallback : public CefCallback, public CefResourceReadCallback {
public:
    JobCallback(std::shared_ptr<Job> job, std::function<void(Job &, bool, int)> next)
        : m_job(std::move(job)), m_next(std::move(next)) {}
    void Continue() override { Finish(true, 0); }
    void Cancel() override { Finish(false, 0); }
    void Continue(int bytesRead) override { Finish(true, bytesRead); }

private:
    void Finish(bool go, int bytes) {
        // Only the first Continue or Cancel gets through. Moving out the job and the continuation
        // then drops this callback's hold on the Job.
        if (m_done.exchange(true)) {
            return;
        }
        std::shared_ptr<Job> job = std::move(m_job);
        auto next = std::move(m_next);
        // Each continuation is posted to the IO thread, so Job state is only touched there,
        // whatever thread the client calls from.
        CefPostTask(TID_IO, [job, next, go, bytes] { next(*job, go, bytes); });
    }
    std::atomic<bool> m_done{false};
    std::shared_ptr<Job> m_job;
    std::function<void(Job &, bool, int)> m_next;
};

// A Job lives as long as a pending callback, or a posted network task, holds a shared pointer to
// it.
struct Job : std::enable_shared_from_this<Job> {
    CefRefPtr<BrowserImpl> browser;
    CefRefPtr<FrameImpl> frame;
    std::string url;
    cef_resource_type_t type = RT_MAIN_FRAME;
    bool isNavigation = false;
    std::function<void(const FetchResult &)> done;
    CefRefPtr<CefRequest> request;
    CefRefPtr<CefResourceRequestHandler> requestHandler;
    CefRefPtr<CefResourceHandler> resourceHandler;
    FetchResult result;
    std::vector<char> buffer;
    int redirects = 0;
    bool finished = false;

    // Start also runs again for each redirect, rebuilding the request for the new url and asking
    // the request handler afresh.
    void Start() {
        request = CefRequest::Create();
        request->SetURL(CefString(url));
        request->SetResourceType(type);
        request->SetTransitionType(isNavigation ? TT_EXPLICIT : TT_LINK);
        request->SetReadOnly(true);
        requestHandler = nullptr;
        // A browser that is no longer valid aborts the load before any client hook is asked.
        if (!browser->IsValid()) {
            Fail(ERR_ABORTED);
            return;
        }
        const CefRefPtr<CefRequestHandler> handler = browser->RequestHandler();
        if (handler) {
            bool disableDefault = false;
            requestHandler = handler->GetResourceRequestHandler(browser.get(), frame.get(), request, isNavigation,
                                                                false, CefString(), disableDefault);
        }
        if (!requestHandler) {
            LoadDefault();
            return;
        }
        const CefRefPtr<JobCallback> callback = new JobCallback(
            shared_from_this(), [](Job &job, bool go, int) { go ? job.AskHandler() : job.Fail(ERR_ABORTED); });
        const cef_return_value_t decision =
            requestHandler->OnBeforeResourceLoad(browser.get(), frame.get(), request, callback.get());
        // RV_CANCEL aborts and RV_CONTINUE proceeds at once. Any other value waits for the
        // callback, which either proceeds or aborts.
        if (decision == RV_CANCEL) {
            Fail(ERR_ABORTED);
        } else if (decision == RV_CONTINUE) {
            AskHandler();
        } // RV_CONTINUE_ASYNC: the callback goes on
    }

    void AskHandler() {
        // This guard matters because a callback may arrive after the job already failed or
        // finished.
        if (finished) {
            return;
        }
        resourceHandler = requestHandler->GetResourceHandler(browser.get(), frame.get(), request);
        if (!resourceHandler) {
            LoadDefault();
            return;
        }
        bool handleNow = false;
        const CefRefPtr<JobCallback> callback = new JobCallback(
            shared_from_this(), [](Job &job, bool go, int) { go ? job.ReadHeaders() : job.Fail(ERR_ABORTED); });
        // If Open returns false, the load aborts. With handleNow set, the headers are read at
        // once. Otherwise the callback calls ReadHeaders later.
        if (!resourceHandler->Open(request, handleNow, callback.get())) {
            Fail(ERR_ABORTED);
        } else if (handleNow) {
            ReadHeaders();
        }
    }

    void ReadHeaders() {
        if (finished) {
            return;
        }
        CefRefPtr<CefResponse> response = CefResponse::Create();
        int64_t length = -1;
        CefString redirect;
        resourceHandler->GetResponseHeaders(response, length, redirect);
        // A redirect restarts the whole sequence with the new URL, without reading any body.
        if (!redirect.empty()) {
            if (++redirects > kMaxHandlerRedirects) {
                Fail(ERR_FAILED);
                return;
            }
            url = redirect.ToString();
            Start();
            return;
        }
        if (response->GetError() != ERR_NONE) {
            Fail(response->GetError());
            return;
        }
        // A handler that leaves the status at 0 is treated as 200.
        result.status = response->GetStatus() != 0 ? response->GetStatus() : 200;
        result.mimeType = response->GetMimeType().ToString();
        result.finalUrl = url;
        ReadBody();
    }

    void ReadBody() {
        buffer.assign(kReadChunk, 0);
        // Reads go on synchronously while the handler returns data at once, 64 KiB at most each
        // time.
        while (!finished) {
            int bytesRead = 0;
            const CefRefPtr<JobCallback> callback =
                new JobCallback(shared_from_this(), [](Job &job, bool, int bytes) { job.Append(bytes); });
            const bool more = resourceHandler->Read(buffer.data(), kReadChunk, bytesRead, callback.get());
            if (!more) {
                // When Read returns false, a negative count fails the load and anything else ends
                // it as a success with the body so far.
                bytesRead < 0 ? Fail(ERR_FAILED) : Succeed();
                return;
            }
            if (bytesRead == 0) {
                // A true result with no bytes means the handler will call back later. The callback
                // then resumes through Append.
                return; // the read callback goes on
            }
            if (!AppendChunk(bytesRead)) {
                return;
            }
        }
    }

    void Append(int bytes) {
        if (finished) {
            return;
        }
        // Data returned through the callback follows the same rules: a negative count fails, zero
        // ends the body and a positive count is appended before the next read.
        if (bytes < 0) {
            Fail(ERR_FAILED);
        } else if (bytes == 0) {
            Succeed();
        } else if (AppendChunk(bytes)) {
            ReadBody();
        }
    }

    bool AppendChunk(int bytes) {
        // A count larger than the buffer is rejected, and so is one that would overflow the cap.
        // For example, with 32 MiB minus 10 bytes already held, a 64 KiB chunk cancels the handler
        // and fails.
        if (bytes > kReadChunk || result.body.size() + size_t(bytes) > kMaxBody) {
            resourceHandler->Cancel();
            Fail(ERR_FAILED);
            return false;
        }
        result.body.append(buffer.data(), size_t(bytes));
        return true;
    }

    void LoadDefault() {
        const QString scheme = QUrl(QString::fromStdString(url)).scheme().toLower();
        // about:blank succeeds with an empty result: status 0 and no body.
        if (url == "about:blank") {
            result = FetchResult();
            result.finalUrl = url;
            Succeed();
        } else if (scheme == QLatin1String("file")) {
            result = ReadFileUrl(url);
            result.error == ERR_NONE ? Succeed() : Fail(result.error);
        } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            std::shared_ptr<Job> self = shared_from_this();
            EngineState &state = State();
            // The network pointer is read under the engine state's lock. The blocking fetch runs
            // on the network thread, and its result is posted back to the IO thread.
            std::lock_guard<std::mutex> lock(state.mutex);
            if (!state.network) {
                finished = true;
                return;
            }
            state.network->Post([self] {
                FetchResult fetched = NetworkGet(self->url);
                CefPostTask(TID_IO, [self, fetched] {
                    self->result = fetched;
                    fetched.error == ERR_NONE ? self->Succeed() : self->Fail(fetched.error);
                });
            });
        } else {
            // Any other scheme fails with ERR_UNKNOWN_URL_SCHEME.
            Fail(ERR_UNKNOWN_URL_SCHEME);
        }
    }

    void Fail(cef_errorcode_t error) {
        // A failure is never reported as ERR_NONE, and a partial body is discarded.
        result.error = error == ERR_NONE ? ERR_FAILED : error;
        result.body.clear();
        Finish();
    }

    void Succeed() {
        result.error = ERR_NONE;
        // Results that set no final URL use the current URL, which is the last redirect target if
        // any.
        if (result.finalUrl.empty()) {
            result.finalUrl = url;
        }
        Finish();
    }

    void Finish() {
        // This guard makes sure done runs once, even when several paths reach here.
        if (finished) {
            return;
        }
        finished = true;
        resourceHandler = nullptr;
        requestHandler = nullptr;
        // done is moved out and the result copied, so the UI-thread task holds neither the Job nor
        // the handlers dropped just above.
        auto callback = std::move(done);
        const FetchResult outcome = result;
        CefPostTask(TID_UI, [callback, outcome] { callback(outcome); });
    }
};

} // namespace

void FetchResource(const CefRefPtr<BrowserImpl> &browser, const CefRefPtr<FrameImpl> &frame, const std::string &url,
                   cef_resource_type_t type, bool isNavigation, std::function<void(const FetchResult &)> done) {
    // All state is set before the job is posted, and the job starts on the IO thread that the
    // client hooks expect.
    std::shared_ptr<Job> job = std::make_shared<Job>();
    job->browser = browser;
    job->frame = frame;
    job->url = url;
    job->type = type;
    job->isNavigation = isNavigation;
    job->done = std::move(done);
    CefPostTask(TID_IO, [job] { job->Start(); });
}

} // namespace browser_engine
