// The renderer child's loop.
#include "RenderProcess.h"

#include "BrowserValueCodec.h"
#include "ChannelIo.h"
#include "EngineMessages.h"
#include "cef_log.h"

#include <QCoreApplication>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

namespace browser_engine {

namespace {

// Set by Run while its loop runs and reset to null after the browser is closed, so handlers called
// from CloseBrowser can still reach this renderer through Current().
RenderProcess *g_current = nullptr;
// Once set, this flag is never cleared, so the loop quits at the top of its next pass even when no
// eventfd could be made.
std::atomic<bool> g_quitRequested{false}; // also when asked before the loop started
// The loop's wake-up descriptor. A quit from another thread writes to it under
// the lock, so it never writes to the number once the loop has closed it and
// the process reused it for something else.
std::mutex g_quitMutex;
// -1 means no loop is waiting, so CefQuitMessageLoop only sets the flag.
int g_quitFd = -1;

void SetQuitFd(int fd) {
    const std::lock_guard<std::mutex> lock(g_quitMutex);
    g_quitFd = fd;
}

// Qt's script engine needs an application object; the render program has none.
std::unique_ptr<QCoreApplication> EnsureApplication() {
    // When an application object already exists, null is returned so Run neither owns nor destroys
    // it.
    if (QCoreApplication::instance() != nullptr) {
        return nullptr;
    }
    // These are static because QCoreApplication keeps references to argc and argv for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "renderer";
    static char *argv[] = {name, nullptr};
    return std::unique_ptr<QCoreApplication>(new QCoreApplication(argc, argv));
}

std::string StringArg(const CefRefPtr<CefListValue> &arguments, size_t index) {
    return arguments->GetString(index).ToString();
}

int64_t IdArg(const CefRefPtr<CefListValue> &arguments, size_t index) {
    const double value = arguments->GetDouble(index);
    // Negative values, NaN and values at or above 2^53 (where a double no longer holds every
    // integer) all map to -1. For example, 7.0 gives 7 and -3.0 gives -1.
    return value >= 0 && value < 9007199254740992.0 ? int64_t(value) : -1;
}

// The load arguments are read by position: 3 is the URL, 4 the HTML, 5 the script list, 6 the
// cookies and 8 the document id. OnLoad reads 0–2 and 7 itself.
PageLoad LoadOf(const CefRefPtr<CefListValue> &arguments) {
    PageLoad load;
    load.url = StringArg(arguments, 3);
    load.html = StringArg(arguments, 4);
    const CefRefPtr<CefValue> scripts = arguments->GetValue(5);
    if (scripts && scripts->GetType() == VTYPE_LIST) {
        const CefRefPtr<CefListValue> list = scripts->GetList();
        for (size_t i = 0; i < list->GetSize(); ++i) {
            const CefRefPtr<CefValue> entry = list->GetValue(i);
            // Script entries that are not lists are skipped rather than failing the whole load.
            if (!entry || entry->GetType() != VTYPE_LIST) {
                continue;
            }
            const CefRefPtr<CefListValue> fields = entry->GetList();
            load.scripts.push_back({StringArg(fields, 0), StringArg(fields, 1), fields->GetBool(2)});
        }
    }
    load.cookies = StringArg(arguments, 6);
    // An invalid id (-1 from IdArg) becomes 0.
    load.documentId = std::max<int64_t>(0, IdArg(arguments, 8));
    return load;
}

} // namespace

RenderProcess *RenderProcess::Current() {
    return g_current;
}

RenderProcess::RenderProcess(int channelFd, CefRefPtr<CefApp> app)
    : m_fd(channelFd), m_app(app), m_handler(app ? app->GetRenderProcessHandler() : nullptr) {}

RenderProcess::~RenderProcess() {
    // The renderer owns the channel descriptor and closes it once.
    if (m_fd >= 0) {
        close(m_fd);
    }
}

int RenderProcess::Run() {
    const std::unique_ptr<QCoreApplication> application = EnsureApplication();
    // If eventfd fails, quitFd is -1 and poll below watches only the channel, so a quit is then
    // noticed only through g_quitRequested when the loop wakes.
    const int quitFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    SetQuitFd(quitFd);
    g_current = this;
    if (m_handler) {
        m_handler->OnWebKitInitialized();
    }
    bool quit = false;
    while (m_channelOpen && !quit && m_fd >= 0) {
        // This catches a quit requested before the eventfd was published, or between passes.
        if (g_quitRequested.load()) {
            quit = true;
            break;
        }
        pollfd entries[2] = {{m_fd, POLLIN, 0}, {quitFd, POLLIN, 0}};
        // PollTimeoutMs makes poll wake up for the earliest timer, or wait indefinitely (-1) when
        // there are none.
        const int ready = poll(entries, quitFd >= 0 ? 2 : 1, PollTimeoutMs());
        // On EINTR the pass simply goes on to the timers and polls again.
        if (ready < 0 && errno != EINTR) {
            LOG(ERROR) << "Renderer poll failed: " << errno;
            break;
        }
        if (quitFd >= 0 && (entries[1].revents & POLLIN) != 0) {
            quit = true;
            break;
        }
        // A hang-up or error is still passed to ReadChannel, so the reader can see the end of the
        // stream and report it as a closed channel.
        if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadChannel()) {
            m_channelOpen = false;
        }
        // Timers run on every pass, whether the pass woke for channel data or for the timeout.
        RunDueTimers();
    }
    // The browser is closed before g_current is cleared and before the quit descriptor is
    // withdrawn and closed, in that order.
    CloseBrowser();
    g_current = nullptr;
    SetQuitFd(-1);
    if (quitFd >= 0) {
        close(quitFd);
    }
    LOG(INFO) << "Renderer loop ends (" << (quit ? "quit" : "channel closed") << ")";
    return 0;
}

void RenderProcess::CloseBrowser() {
    if (!m_browser) {
        return;
    }
    // The local reference keeps the browser alive for OnBrowserDestroyed. m_browser is cleared
    // before Close, so a re-entrant CloseBrowser returns at once.
    const CefRefPtr<RenderBrowser> browser = m_browser;
    m_browser = nullptr;
    browser->Close();
    // Pending timers are cleared because RunDueTimers needs a browser to find their frames.
    m_timers.clear();
    if (m_handler) {
        m_handler->OnBrowserDestroyed(browser.get());
    }
}

bool RenderProcess::ReadChannel() {
    const FrameReader::Read read = m_reader.ReadFrom(m_fd);
    if (read != FrameReader::Read::kData) {
        // Only a read that produced nothing new keeps the channel open; any other non-data result
        // ends it.
        return read == FrameReader::Read::kNothing;
    }
    // This drains every complete frame already buffered. kPartial waits for more bytes.
    for (;;) {
        std::string_view payload;
        const FrameReader::Next next = m_reader.NextFrame(payload);
        if (next == FrameReader::Next::kPartial) {
            return true;
        }
        if (next == FrameReader::Next::kTooLarge) {
            LOG(ERROR) << "Renderer got a frame above the cap";
            return false;
        }
        CefRefPtr<CefProcessMessage> message;
        const browser_codec::DecodeStatus status = browser_codec::DecodeMessageChecked(payload, nullptr, message);
        // A malformed frame ends the channel, while a well-formed message that decodes past the
        // bounds is skipped and the next frame is read.
        if (status == browser_codec::DecodeStatus::kMalformed) {
            LOG(ERROR) << "Renderer got a malformed frame";
            return false;
        }
        if (status != browser_codec::DecodeStatus::kOk) {
            LOG(WARNING) << "Renderer refused a message of " << payload.size() << " bytes: it decodes past the bounds";
            continue;
        }
        Dispatch(message);
        // A dispatched message may have marked the channel closed, so decoding stops here.
        if (!m_channelOpen) {
            return false;
        }
    }
}

bool RenderProcess::Send(const CefRefPtr<CefProcessMessage> &message) {
    FrameScratch frame;
    // Nothing is encoded once the channel is closed. An encoding failure also returns false
    // without sending.
    if (!m_channelOpen || !browser_codec::EncodeMessage(message, frame.Bytes())) {
        return false;
    }
    return SendFrame(m_fd, frame.Bytes());
}

void RenderProcess::Dispatch(const CefRefPtr<CefProcessMessage> &message) {
    const std::string name = message->GetName().ToString();
    const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // Only the browser message is accepted before a browser exists. Every other message needs one.
    if (name == engine_messages::kBrowser) {
        OnBrowser(message);
        return;
    }
    if (!m_browser) {
        LOG(WARNING) << "Renderer got " << name << " before its browser";
        return;
    }
    // Load is handled before the frame lookup because it may create the frame.
    if (name == engine_messages::kLoad) {
        OnLoad(message);
        return;
    }
    const int64_t frameId = engine_messages::FrameIdOf(message);
    if (name == engine_messages::kFrameGone) {
        m_browser->RemoveFrame(frameId);
        return;
    }
    // Messages for unknown frames are dropped quietly, for example ones arriving after the frame's
    // kFrameGone.
    const CefRefPtr<RenderFrame> frame = m_browser->FindFrame(frameId);
    if (!frame) {
        LOG(VERBOSE) << "Renderer dropped " << name << " for frame " << frameId;
        return;
    }
    if (name == engine_messages::kFrameMessage) {
        OnFrameMessage(m_handler, frame, message);
    } else if (name == engine_messages::kExecute) {
        // The arguments are passed in the order of CEF's ExecuteJavaScript: code, script URL and
        // start line.
        frame->ExecuteJavaScript(arguments->GetString(1), arguments->GetString(2), arguments->GetInt(3));
    } else if (name == engine_messages::kClick && frame->Page() != nullptr) {
        frame->Page()->Click(StringArg(arguments, 1), true);
    } else if (name == engine_messages::kFocus && frame->Page() != nullptr) {
        frame->Page()->Focus(StringArg(arguments, 1));
    }
}

void RenderProcess::OnBrowser(const CefRefPtr<CefProcessMessage> &message) {
    const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    // A second browser message is ignored, so the first browser stays.
    if (m_browser) {
        LOG(WARNING) << "Renderer got a second browser";
        return;
    }
    m_browser = new RenderBrowser(arguments->GetInt(1), IdArg(arguments, 0), arguments->GetBool(2));
    const CefRefPtr<CefValue> extra = arguments->GetValue(3);
    if (m_handler) {
        // The extra argument is passed only when it is a dictionary. Otherwise the handler gets
        // null.
        m_handler->OnBrowserCreated(m_browser.get(),
                                    extra && extra->GetType() == VTYPE_DICTIONARY ? extra->GetDictionary() : nullptr);
    }
}

void RenderProcess::OnLoad(const CefRefPtr<CefProcessMessage> &message) {
    const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    const int64_t frameId = IdArg(arguments, 0);
    const int64_t parentId = IdArg(arguments, 1);
    // The frame id must be positive and the parent id non-negative, so any argument that IdArg
    // rejected drops the load.
    if (frameId <= 0 || parentId < 0) {
        return;
    }
    const CefRefPtr<RenderFrame> frame = m_browser->EnsureFrame(frameId, parentId, StringArg(arguments, 2));
    frame->Load(LoadOf(arguments));
    // The reply carries the frame id and echoes argument 7 back in slot 1.
    CefRefPtr<CefProcessMessage> loaded = engine_messages::Make(engine_messages::kLoaded, frameId);
    loaded->GetArgumentList()->SetInt(1, arguments->GetInt(7));
    Send(loaded);
}

void RenderProcess::OnFrameMessage(const CefRefPtr<CefRenderProcessHandler> &handler,
                                   const CefRefPtr<RenderFrame> &frame, const CefRefPtr<CefProcessMessage> &message) {
    const CefRefPtr<CefProcessMessage> inner = engine_messages::Unwrap(message);
    // A message that does not unwrap, or a missing handler, drops the message.
    if (!inner || !handler) {
        return;
    }
    handler->OnProcessMessageReceived(m_browser.get(), frame.get(), PID_BROWSER, inner);
}

void RenderProcess::AddTimer(const PageContext &page, int id, int delayMs) {
    // A negative delay counts as 0. The sequence makes every key unique and orders timers with the
    // same due time by when they were added.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, delayMs));
    // The page serial is stored so that a timer set by an earlier page in the same frame does not
    // run on its replacement.
    m_timers[{due, ++m_timerSequence}] = {page.Serial(), page.FrameId(), id};
}

void RenderProcess::RemoveTimer(const PageContext &page, int id) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        // Every entry of that page with that id is removed, not just the first.
        it = it->second.pageSerial == page.Serial() && it->second.id == id ? m_timers.erase(it) : std::next(it);
    }
}

void RenderProcess::DropTimers(const PageContext &page) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        // This removes every timer of the page, whatever its id.
        it = it->second.pageSerial == page.Serial() ? m_timers.erase(it) : std::next(it);
    }
}

// Runs the timers due now that were set before this pass: a timer that sets
// another with no delay runs it on the next pass, after the channel.
void RenderProcess::RunDueTimers() {
    const auto now = std::chrono::steady_clock::now();
    // Timers added while this pass runs get sequences above this snapshot and are skipped until a
    // later pass.
    const uint64_t lastSequence = m_timerSequence;
    for (;;) {
        auto first = m_timers.begin();
        // The map is ordered by due time, so the first entry not skipped here is the earliest
        // older timer. If that one is not yet due, none of the others are.
        while (first != m_timers.end() && first->first.sequence > lastSequence) {
            ++first;
        }
        if (first == m_timers.end() || first->first.due > now || !m_browser) {
            return;
        }
        // The timer is copied and erased before it runs, so RunTimer may add or remove timers
        // without invalidating an iterator here.
        const Timer timer = first->second;
        m_timers.erase(first);
        const CefRefPtr<RenderFrame> frame = m_browser->FindFrame(timer.frameId);
        // The timer runs only if its frame still exists and shows the same page.
        if (frame && frame->Page() != nullptr && frame->Page()->Serial() == timer.pageSerial) {
            frame->Page()->RunTimer(timer.id);
        }
    }
}

int RenderProcess::PollTimeoutMs() const {
    if (m_timers.empty()) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_timers.begin()->first.due -
                                                                            std::chrono::steady_clock::now());
    // Adding 1 rounds up the truncating cast, so poll does not wake just before the due time. For
    // example, 2.4 ms left becomes 2 and then 3. The result is clamped to 0–60000.
    return int(std::max<int64_t>(0, std::min<int64_t>(left.count() + 1, 60000)));
}

} // namespace browser_engine

void CefQuitMessageLoop() {
    // The flag is set before the lock, so a loop that has not yet published its eventfd still
    // quits at its next check.
    browser_engine::g_quitRequested = true;
    const std::lock_guard<std::mutex> lock(browser_engine::g_quitMutex);
    if (browser_engine::g_quitFd >= 0) {
        const uint64_t one = 1; // never blocks: the descriptor is non-blocking
        // Each write adds 1 to the eventfd counter, and that wakes the poll in Run. The write
        // result is ignored.
        [[maybe_unused]] const ssize_t n = write(browser_engine::g_quitFd, &one, sizeof one);
    }
}
