/*
 * Drives one run of the guard service in a fixed order. Run checks the three YqCom objects, takes
 * the single-instance lock, starts the parent watch, opens the guard pipe server and waits for the
 * client. Once the client connects, it disarms the watch, serves records and shuts down. Serve
 * reads records until a read fails or the dispatcher sets m_bQuit, and passes a five-field OpenApp
 * payload to the reporter. Every failure before serving prints a line and returns -1.
 */
#include "YqServiceSession.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

YqServiceSession::YqServiceSession()
    : m_pDispatch(getYqAppDispatchInstance()), m_pServer(getYqServerInstance()), m_pReporter(getYqReporterInstance()) {}

YqServiceSession::~YqServiceSession() = default;

std::vector<std::string> YqServiceSession::SplitPayload(const std::string &payload) {
    std::vector<std::string> fields;
    if (payload.empty()) {
        return fields;
    }
    // The added comma lets the loop emit the last field like any other. For example, "a,,b"
    // becomes "a,,b," and yields "a", "", "b", while "a," yields "a" and "".
    const std::string text = payload + ",";
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

int YqServiceSession::Run() {
    if (!m_pDispatch || !m_pServer || !m_pReporter) {
        printf("The object is empty (nullptr).\n");
        return -1;
    }
    try {
        m_pDispatch->AcquireSingleInstance();
    } catch (const std::runtime_error &e) {
        printf("Failed to start service (e: %s).\n", e.what());
        return -1;
    }
    m_pDispatch->Reserved();
    // The watch starts after the lock is held and before the pipe exists, so a starter that has
    // already ended stops the run here.
    if (!m_parentWatch.Start()) {
        printf("The starter of the service has ended before the client connected (-1).\n");
        return -1;
    }
    if (!m_pServer->Init(YqCom::kGuardPipeName)) {
        printf("Init named pipe server error(-1).\n");
        return -1;
    }
    if (!WaitForClient()) {
        printf("The client did not connect, the service gives up (-1).\n");
        m_pServer->Close();
        return -1;
    }
    // After this point the parent's end no longer exits the process; a lost client shows as a
    // failed Read instead.
    m_parentWatch.Disarm();
    Serve();
    Shutdown();
    return 0;
}

bool YqServiceSession::WaitForClient() {
    // failures counts the failed Connect calls. With a limit of 50, the 50th failure returns
    // false, after 49 pauses of 100 ms.
    for (int failures = 0; !m_pServer->Connect(); ++failures) {
        printf("The client connection failed, try to wait for the connection again(-1).\n");
        if (failures + 1 >= kConnectRetryLimit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRetryPauseMs));
    }
    return true;
}

void YqServiceSession::Serve() {
    for (;;) {
        if (m_pServer->Read() == -1) {
            m_pReporter->UploadLog();
            m_pReporter->SendEvent("abnormal_exit");
            return;
        }
        const YqCom::CommandRecord *record = m_pServer->Dispatch(m_pReporter.get(), &m_bQuit);
        if (m_bQuit) {
            m_pReporter->UploadLog();
            m_pReporter->SendEvent("close_app");
            return;
        }
        if (record == nullptr || record->command != YqCom::OpenApp) {
            continue;
        }
        // strnlen bounds the copy by the payload array, so a payload with no zero byte still stops
        // at the array's end.
        m_strPayload.assign(record->payload, strnlen(record->payload, sizeof record->payload));
        printf("Parse data: %s.\n", m_strPayload.c_str());
        const std::vector<std::string> fields = SplitPayload(m_strPayload);
        // Only exactly five fields reach the reporter; any other count leaves the reporter as it
        // was, and serving goes on.
        if (fields.size() == 5) {
            m_pReporter->Init(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str(),
                              fields[4].c_str());
        }
    }
}

void YqServiceSession::Shutdown() {
    m_pServer->Close();
    m_pReporter->Uninit();
    m_pDispatch->Release();
    printf("The server is exits (%s).\n", YqCom::kGuardPipeName);
}
