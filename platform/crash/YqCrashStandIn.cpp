#include "YqCrashStandIn.h"

#include <chrono>
#include <filesystem>

#include <unistd.h>

namespace parfait {
namespace {

// One mutex guards both the control and the call record.
std::mutex g_controlMutex;
StandInControl g_control;
std::vector<std::string> g_calls;

// Copies the file into the upload folder under its own name.
bool CopyToFolder(const std::string &path, const std::string &folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An empty folder, or a path that is not a regular file, fails before any folder is created;
    // ec keeps every filesystem call from throwing.
    if (folder.empty() || !fs::is_regular_file(path, ec)) {
        return false;
    }
    fs::create_directories(folder, ec);
    // Only the file name is kept, so same-named files from different folders overwrite each other;
    // ec reports only this copy, since it replaces any create_directories error.
    fs::copy_file(path, fs::path(folder) / fs::path(path).filename(), fs::copy_options::overwrite_existing, ec);
    return !ec;
}

} // namespace

void SetControl(const StandInControl &control) {
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_control = control;
}

StandInControl Control() {
    std::lock_guard<std::mutex> lock(g_controlMutex);
    return g_control;
}

std::vector<std::string> CallRecord() {
    std::lock_guard<std::mutex> lock(g_controlMutex);
    return g_calls;
}

void ClearCallRecord() {
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_calls.clear();
}

void RecordCall(const std::string &call) {
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_calls.push_back(call);
}

// Holding m_mutex while joining keeps UploadCustomFile from adding a thread mid-loop; the thread
// bodies shown here never take it.
ParfaitWrapperBase::~ParfaitWrapperBase() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &upload : m_uploads) {
        upload.join();
    }
}

bool ParfaitWrapperBase::InitGlobalEnv(const ParfaitGlobalEnvBuilderBase *builder) {
    RecordCall("InitGlobalEnv");
    // The builder is not read; only whether it is non-null decides the result and, with the
    // instance flag, whether uploads may start.
    m_bGlobal = builder != nullptr;
    return m_bGlobal;
}

bool ParfaitWrapperBase::InitInstanceEnv(const ParfaitEnvBuilderBase *builder) {
    RecordCall("InitInstanceEnv");
    m_bInstance = builder != nullptr;
    return m_bInstance;
}

bool ParfaitWrapperBase::UploadCustomFile(const CustomFileUploadRequest &request) {
    // Recorded before the init check, so a refused upload still shows in the record.
    RecordCall("UploadCustomFile=" + request.path + ";type=" + std::to_string(request.fileType));
    if (!m_bGlobal || !m_bInstance) {
        return false;
    }
    // Taken now: a control set after this call, e.g. nDelayMs 500, does not affect this upload.
    const StandInControl control = Control();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uploads.emplace_back([request, control] {
        if (control.nDelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(control.nDelayMs));
        }
        // bFail reports failure without copying; bNeverCallBack still copies but skips the
        // callback.
        const bool ok = !control.bFail && CopyToFolder(request.path, control.strUploadFolder);
        if (!control.bNeverCallBack && request.callback != nullptr) {
            request.callback(request.path.c_str(), ok);
        }
    });
    // True only means the upload was started; its outcome arrives through the callback.
    return true;
}

bool ParfaitWrapperBase::InitCrashServerOnWinEarly(const char *handlerPath, const char *dumpFolder, bool flag,
                                                   CrashServerCallback callback) {
    (void)callback; // the stand-in's handler never reports back
    const std::string handler = handlerPath != nullptr ? handlerPath : "";
    RecordCall("InitCrashServerOnWinEarly=" + handler + "|" + (dumpFolder != nullptr ? dumpFolder : "") + "|" +
               (flag ? "1" : "0"));
    std::error_code ec;
    // A null handler path becomes empty and answers false; true needs an existing regular file
    // this process may execute.
    return !handler.empty() && std::filesystem::is_regular_file(handler, ec) && access(handler.c_str(), X_OK) == 0;
}

} // namespace parfait

parfait::ParfaitWrapperBase *CreateParfaitWrapper() {
    parfait::RecordCall("CreateParfaitWrapper");
    return new parfait::ParfaitWrapperBase();
}

void DestroyParfaitWrapper(parfait::ParfaitWrapperBase **wrapper) {
    parfait::RecordCall("DestroyParfaitWrapper");
    if (wrapper != nullptr) {
        // Nulling the caller's pointer makes a second destroy through it delete nothing.
        delete *wrapper;
        *wrapper = nullptr;
    }
}

parfait::ParfaitGlobalEnvBuilderBase *CreateParfaitGlobalEnvBuilder(int64_t appId) {
    parfait::RecordCall("CreateParfaitGlobalEnvBuilder=" + std::to_string(appId));
    return new parfait::ParfaitGlobalEnvBuilderBase(appId);
}

void DestroyParfaitGlobalEnvBuilder(parfait::ParfaitGlobalEnvBuilderBase *builder) {
    if (builder != nullptr) {
        // Records the fields at destruction, so tests see what the setters left; m_host and
        // m_appId are left out.
        parfait::RecordCall("DestroyParfaitGlobalEnvBuilder root=" + builder->m_root + " did=" + builder->m_did +
                            " uid=" + builder->m_uid + " version=" + builder->m_version +
                            " channel=" + builder->m_channel);
    }
    delete builder;
}

parfait::ParfaitEnvBuilderBase *CreateParfaitEnvBuilder(int64_t appId, const char *kind) {
    parfait::RecordCall(std::string("CreateParfaitEnvBuilder=") + (kind != nullptr ? kind : ""));
    // A null kind is stored as an empty string.
    return new parfait::ParfaitEnvBuilderBase(appId, kind != nullptr ? kind : "");
}

void DestroyParfaitEnvBuilder(parfait::ParfaitEnvBuilderBase *builder) {
    if (builder != nullptr) {
        parfait::RecordCall("DestroyParfaitEnvBuilder process=" + builder->m_processName);
    }
    delete builder;
}
