#pragma once

#include "YqCom.h"

#include <string>

namespace YqCom {

// Posts the client's lifecycle events to the report endpoint and uploads
// the client's log, packed as a ZIP archive, through the monitoring client.
class YqReporter : public IYqReporter {
public:
    YqReporter() = default;
    ~YqReporter() override = default;

    void SendEvent(const char *eventKey) override;
    void UploadLog() override;
    void Reserved() override {}
    bool Init(const char *rootFolder, const char *logFileName, const char *appVersion, const char *deviceId,
              const char *userId) override;
    void Uninit() override;

    // The one-line body posted for an event key (the key JSON-escaped).
    static std::string EventBody(const std::string &eventKey);

    static constexpr long kTimeoutSeconds = 8;
    static constexpr long kLowSpeedBytes = 1024;
    static constexpr long kLowSpeedSeconds = 30;
    static constexpr int kDefaultUploadLogWaitMs = 60000;
    static constexpr int64_t kMonitorAppId = 10086;

private:
    std::string m_strRoot;
    std::string m_strLogName;
};

} // namespace YqCom
