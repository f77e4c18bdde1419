#pragma once

// The IPC library: the guard socket between the client and its guard
// service, the single-instance lock and helper start, and the event
// reporter. Objects come from the four factories below; the caller owns
// each one, ends its use (Close, Release, Uninit) and deletes it.

#include <cstdint>

#if defined(YQCOM_BUILD)
#define YQCOM_API __attribute__((visibility("default")))
#else
#define YQCOM_API
#endif

namespace YqCom {

enum GuardCommand : uint16_t {
    OpenApp = 1,
    CloseApp = 2,
};

constexpr uint16_t kCommandRecordSize = 768;
constexpr uint16_t kCommandHeaderSize = 4;

// One record on the guard socket, little-endian: the whole record's size
// (header included, at most 768), the command, and a zero-ended payload.
#pragma pack(push, 1)
struct CommandRecord {
    uint16_t length;
    uint16_t command;
    char payload[kCommandRecordSize - kCommandHeaderSize];
};
#pragma pack(pop)
static_assert(sizeof(CommandRecord) == kCommandRecordSize, "record layout");

class IYqReporter {
public:
    virtual void SendEvent(const char *eventKey) = 0;
    virtual void UploadLog() = 0;
    virtual void Reserved() = 0;
    virtual bool Init(const char *rootFolder, const char *logFileName, const char *appVersion, const char *deviceId,
                      const char *userId) = 0;
    virtual void Uninit() = 0;
    virtual ~IYqReporter() = default;
};

class IYqService {
public:
    virtual bool Init(const char *pipeName) = 0;
    virtual void Close() = 0;
    virtual int Read() = 0;
    virtual void Send(const CommandRecord *record) = 0;
    virtual CommandRecord *Dispatch(IYqReporter *sink, bool *quit) = 0;
    virtual bool Connect() = 0;
    virtual ~IYqService() = default;
};

class IYqClient : public IYqService {};
class IYqServer : public IYqService {};

class IYqAppDispatch {
public:
    // Throws std::runtime_error when another copy holds the lock or the lock
    // cannot be taken at all.
    virtual void *AcquireSingleInstance() = 0;
    virtual void Release() = 0;
    virtual void Reserved() = 0;
    virtual void StartProcess(const char *programFileName) = 0;
    virtual ~IYqAppDispatch() = default;
};

// Names used by the client and its guard service.
constexpr const char *kGuardPipeName = "mivora.deamon.service";
constexpr const char *kServiceMutexName = "MivoraServiceSingleMutex";

} // namespace YqCom

extern "C" {
YQCOM_API YqCom::IYqAppDispatch *getYqAppDispatchInstance();
YQCOM_API YqCom::IYqClient *getYqClientInstance();
YQCOM_API YqCom::IYqServer *getYqServerInstance();
YQCOM_API YqCom::IYqReporter *getYqReporterInstance();
}
