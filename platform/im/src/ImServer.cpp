/*
 * Implements the session side of the simulated IM server. Init creates the SDK thread. Login and
 * Logout set a LoggingIn or LoggingOut status at once and finish on that thread. Submit is the
 * common path for the other calls: it checks init and login at once, then runs the work under
 * m_mutex on the thread. Each posted task copies what it needs, takes the lock only to read state
 * or callbacks, and calls the user's callback after releasing it. PostLocked expects m_mutex to be
 * held and discards tasks when there is no thread.
 */
#include "ImServer.h"
#include "ImServerJson.h"

using imserver::ParseObject;

namespace {

// Turns a null C string into an empty one, which CompleteLogin then rejects as an empty signature.
std::string Safe(const char *text) {
    return text ? std::string(text) : std::string();
}

} // namespace

ImServer &ImServer::Instance() {
    // Never destroyed: the static instances of callers uninitialise the SDK
    // from their own destructors, in any order with ours.
    static ImServer *server = new ImServer();
    return *server;
}

int ImServer::Init(uint32_t sdkAppId, const char *jsonConfig) {
    json11::Json config;
    // An app id of zero, or a config that ParseObject rejects, fails before anything changes.
    if (sdkAppId == 0 || !ParseObject(jsonConfig, config)) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    for (const char *key : {"sdk_config_config_file_path", "sdk_config_log_file_path"}) {
        // The two path keys may be absent, but if present they must be strings. For example, a
        // number as the log path fails the whole call.
        if (!config[key].is_null() && !config[key].is_string()) {
            return IMSDK_ERR_INVALID_PARAM;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client.nSdkAppId = sdkAppId;
    m_client.config = config;
    // Calling Init again only replaces the app id and config. The thread and the status of a live
    // session stay as they are.
    if (!m_client.bInit) {
        m_client.bInit = true;
        m_client.network = kImSdkNetworkConnected;
        m_thread = std::make_shared<ImSdkThread>();
    }
    return IMSDK_OK;
}

int ImServer::Uninit() {
    std::shared_ptr<ImSdkThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_client.bInit) {
            return IMSDK_ERR_NOT_INITIALIZED;
        }
        // The session ends at once, without a logout callback. A login task still queued would
        // find the status changed and return without answering.
        EndSessionLocked();
        m_client.bInit = false;
        // Taking the thread out under the lock makes later PostLocked calls do nothing.
        thread.swap(m_thread);
    }
    // Outside the lock: a task still running may need it to finish.
    thread->Stop();
    return IMSDK_OK;
}

int ImServer::Login(const char *userId, const char *userSig, ImSdkResultCallback cb, const void *userData) {
    if (!userId || !*userId) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_client.bInit) {
        return IMSDK_ERR_NOT_INITIALIZED;
    }
    // Logging in again as the user already logged in succeeds with a plain OK callback, not an
    // error.
    if (m_client.status == kImSdkLoginStatusLoggedIn && m_client.strUserId == userId) {
        PostLocked([cb, userData] {
            if (cb) {
                cb(IMSDK_OK, "", "", userData);
            }
        });
        return IMSDK_OK;
    }
    // Any other state is refused. That covers a login or logout in progress, and also a different
    // user while one is logged in.
    if (m_client.status != kImSdkLoginStatusNotLoggedIn) {
        return IMSDK_ERR_ALREADY_LOGGED_IN;
    }
    // LoggingIn is set now, so a second Login made before the task runs is refused.
    m_client.status = kImSdkLoginStatusLoggingIn;
    std::string user(userId);
    std::string sig = Safe(userSig);
    // The id and signature are copied into strings, since the caller's pointers need not outlive
    // the call.
    PostLocked([this, user, sig, cb, userData] { CompleteLogin(user, sig, cb, userData); });
    return IMSDK_OK;
}

void ImServer::CompleteLogin(const std::string &userId, const std::string &userSig, ImSdkResultCallback cb,
                             const void *userData) {
    Outcome outcome;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Uninit or Reset may have ended the attempt since Login was called; then no callback
        // fires.
        if (m_client.status != kImSdkLoginStatusLoggingIn) {
            return;
        }
        // The description picks "empty" over "invalid" over "expired". For example, with a
        // required signature "a", a signature "b" that is also in m_expiredSigs reports "user sig
        // invalid".
        const bool wrongSig = !m_requiredSig.empty() && userSig != m_requiredSig;
        if (userSig.empty() || m_expiredSigs.count(userSig) != 0 || wrongSig) {
            m_client.status = kImSdkLoginStatusNotLoggedIn;
            outcome = Outcome{IMSDK_ERR_INVALID_USER_SIG,
                              userSig.empty() ? "user sig is empty"
                              : wrongSig      ? "user sig invalid"
                                              : "user sig expired",
                              ""};
        } else {
            m_client.status = kImSdkLoginStatusLoggedIn;
            m_client.strUserId = userId;
            m_client.strUserSig = userSig;
            // The conversations of the session follow the login result.
            std::string conversations = ConversationsLocked();
            // Both conversation events are posted while this task is still running, so they run
            // after the login callback below. The conversation callback is read when each event
            // runs.
            PostLocked([this] {
                std::pair<ImSdkConvEventCallback, const void *> conv;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    conv = m_callbacks.convEvent;
                }
                if (conv.first) {
                    conv.first(kImSdkConvEventStart, "[]", conv.second);
                }
            });
            // The conversation list is captured at login, so groups joined before the Finish event
            // runs are not in it.
            PostLocked([this, conversations] {
                std::pair<ImSdkConvEventCallback, const void *> conv;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    conv = m_callbacks.convEvent;
                }
                if (conv.first) {
                    conv.first(kImSdkConvEventFinish, conversations.c_str(), conv.second);
                }
            });
        }
    }
    // On success, outcome keeps its defaults: code OK, with an empty description and empty JSON.
    if (cb) {
        cb(outcome.nCode, outcome.strDesc.c_str(), outcome.strJson.c_str(), userData);
    }
}

int ImServer::Logout(ImSdkResultCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_client.bInit) {
        return IMSDK_ERR_NOT_INITIALIZED;
    }
    if (m_client.status != kImSdkLoginStatusLoggedIn) {
        return IMSDK_ERR_NOT_LOGGED_IN;
    }
    m_client.status = kImSdkLoginStatusLoggingOut;
    PostLocked([this, cb, userData] { CompleteLogout(cb, userData); });
    return IMSDK_OK;
}

void ImServer::CompleteLogout(ImSdkResultCallback cb, const void *userData) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // If Uninit or Reset has ended the session since Logout was called, no callback fires.
        if (m_client.status != kImSdkLoginStatusLoggingOut) {
            return;
        }
        EndSessionLocked();
    }
    if (cb) {
        cb(IMSDK_OK, "", "", userData);
    }
}

// Leaves the network status, config and callbacks as they are. The held messages are dropped, so
// none reach a later session.
void ImServer::EndSessionLocked() {
    m_client.status = kImSdkLoginStatusNotLoggedIn;
    m_client.strUserId.clear();
    m_client.strUserSig.clear();
    m_client.held.clear();
}

ImSdkLoginStatus ImServer::LoginStatus() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client.status;
}

int ImServer::SetConfig(const char *jsonConfig, ImSdkResultCallback cb, const void *userData) {
    json11::Json config;
    if (!ParseObject(jsonConfig, config)) {
        return IMSDK_ERR_INVALID_PARAM;
    }
    // The config is only echoed back as the result JSON. Nothing is stored, and no login is
    // needed.
    return Submit(false, cb, userData, [config] { return Outcome{IMSDK_OK, "", config.dump()}; });
}

int ImServer::PostFailure(ImSdkResultCallback cb, const void *userData, int code, const std::string &desc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_client.bInit) {
        return IMSDK_ERR_NOT_INITIALIZED;
    }
    PostLocked([cb, userData, code, desc] {
        if (cb) {
            cb(code, desc.c_str(), "", userData);
        }
    });
    return IMSDK_OK;
}

int ImServer::Submit(bool needLogin, ImSdkResultCallback cb, const void *userData, std::function<Outcome()> work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_client.bInit) {
        return IMSDK_ERR_NOT_INITIALIZED;
    }
    if (needLogin && !LoggedInLocked()) {
        return IMSDK_ERR_NOT_LOGGED_IN;
    }
    // The work is copied into the task and runs with m_mutex held. Because std::mutex is not
    // recursive, the work must not call ImServer methods that lock it.
    PostLocked([this, needLogin, cb, userData, work] {
        Outcome outcome;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The session may have ended between the call and now.
            outcome = (needLogin && !LoggedInLocked()) ? Outcome{IMSDK_ERR_NOT_LOGGED_IN, "not logged in", ""} : work();
        }
        if (cb) {
            cb(outcome.nCode, outcome.strDesc.c_str(), outcome.strJson.c_str(), userData);
        }
    });
    return IMSDK_OK;
}

void ImServer::PostLocked(std::function<void()> task) {
    // Without a thread (before Init or after Uninit), the task is discarded.
    if (m_thread) {
        // m_resultDelay applies to every posted task, events as well as results.
        m_thread->Post(std::move(task), m_resultDelay);
    }
}

bool ImServer::LoggedInLocked() const {
    return m_client.status == kImSdkLoginStatusLoggedIn;
}

std::string ImServer::ConversationsLocked() const {
    json11::Json::array conversations;
    for (const auto &group : m_groups) {
        // Only groups whose members include the logged-in user become conversations, each as a
        // group conversation.
        if (group.second.members.count(m_client.strUserId) != 0) {
            conversations.push_back(
                json11::Json::object{{"conv_id", group.first}, {"conv_type", static_cast<int>(kImSdkConvGroup)}});
        }
    }
    return json11::Json(conversations).dump();
}
