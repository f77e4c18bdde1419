#pragma once

// Stand-in for the crash and monitoring client the event reporter uses. It
// keeps the calls the reporter makes, records them, and "uploads" a custom
// file by copying it into a local folder on a thread of its own, then calls
// the completion callback once. Tests steer it through the control below:
// make uploads fail, answer late, or never answer.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace parfait {

using UploadDoneCallback = void (*)(const char *path, bool success);
// Called with two texts from the crash handler; what they hold is the handler's.
using CrashServerCallback = void (*)(const char *first, const char *second);

struct CustomFileUploadRequest {
    int fileType = 0;
    UploadDoneCallback callback = nullptr;
    std::string path;
    bool flag = false;
};

class ParfaitGlobalEnvBuilderBase {
public:
    explicit ParfaitGlobalEnvBuilderBase(int64_t appId) : m_appId(appId) {}
    void SetRootPathName(const std::string &value) { m_root = value; }
    void SetDid(const std::string &value) { m_did = value; }
    void SetUid(const std::string &value) { m_uid = value; }
    void SetAppVersion(const std::string &value) { m_version = value; }
    void SetChannel(const std::string &value) { m_channel = value; }
    void SetHost(const std::string &value) { m_host = value; }

    int64_t m_appId;
    std::string m_root, m_did, m_uid, m_version, m_channel, m_host;
};

class ParfaitEnvBuilderBase {
public:
    ParfaitEnvBuilderBase(int64_t appId, const std::string &kind) : m_appId(appId), m_kind(kind) {}
    void SetProcessName(const std::string &value) { m_processName = value; }
    void SetPid(const std::string &value) { m_pid = value; }

    int64_t m_appId;
    std::string m_kind, m_processName, m_pid;
};

class ParfaitWrapperBase {
public:
    ParfaitWrapperBase() = default;
    ~ParfaitWrapperBase(); // waits for its upload threads
    ParfaitWrapperBase(const ParfaitWrapperBase &) = delete;
    ParfaitWrapperBase &operator=(const ParfaitWrapperBase &) = delete;

    bool InitGlobalEnv(const ParfaitGlobalEnvBuilderBase *builder);
    bool InitInstanceEnv(const ParfaitEnvBuilderBase *builder);
    bool UploadCustomFile(const CustomFileUploadRequest &request);

    // Early crash-handler start for a child process: records
    // "InitCrashServerOnWinEarly=<handler>|<dump folder>|<flag 0/1>" and
    // answers true when the handler is an executable regular file.
    static bool InitCrashServerOnWinEarly(const char *handlerPath, const char *dumpFolder, bool flag,
                                          CrashServerCallback callback);

private:
    bool m_bGlobal = false;
    bool m_bInstance = false;
    std::mutex m_mutex;
    std::vector<std::thread> m_uploads;
};

// What tests set and read.
struct StandInControl {
    std::string strUploadFolder; // where uploads land; "" fails them
    bool bFail = false;          // report failure without copying
    int nDelayMs = 0;            // answer this much later
    bool bNeverCallBack = false; // copy, but never call back
};

void SetControl(const StandInControl &control);
StandInControl Control();
// "CreateParfaitWrapper", "SetRootPathName=<value>", ... in call order.
std::vector<std::string> CallRecord();
void ClearCallRecord();
void RecordCall(const std::string &call);

} // namespace parfait

parfait::ParfaitWrapperBase *CreateParfaitWrapper();
void DestroyParfaitWrapper(parfait::ParfaitWrapperBase **wrapper);
parfait::ParfaitGlobalEnvBuilderBase *CreateParfaitGlobalEnvBuilder(int64_t appId);
void DestroyParfaitGlobalEnvBuilder(parfait::ParfaitGlobalEnvBuilderBase *builder);
parfait::ParfaitEnvBuilderBase *CreateParfaitEnvBuilder(int64_t appId, const char *kind);
void DestroyParfaitEnvBuilder(parfait::ParfaitEnvBuilderBase *builder);
