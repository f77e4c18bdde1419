#pragma once

#include "YqCom.h"

#include <string>

namespace YqCom {

// The server end of the guard socket: listens in the private runtime
// folder, takes one client of our own user and hands the records it sends
// to Read/Dispatch, one record per call. Packets may carry several records
// back to back; each is framed by its length field.
class YqWinGuardServer : public IYqServer {
public:
    YqWinGuardServer();
    ~YqWinGuardServer() override;
    YqWinGuardServer(const YqWinGuardServer &) = delete;
    YqWinGuardServer &operator=(const YqWinGuardServer &) = delete;

    bool Init(const char *pipeName) override;
    void Close() override;
    int Read() override;
    void Send(const CommandRecord *) override {}
    CommandRecord *Dispatch(IYqReporter *sink, bool *quit) override;
    bool Connect() override;

    // Ends a pending Connect or Read with failure (from any thread).
    void Stop();

private:
    bool NextRecordFromPacket(); // true when m_record holds a new record
    bool ReceivePacket();        // false when the client is gone or stopped
    void Disconnect();

    int m_listenFd = -1; // the listening socket
    int m_connFd = -1;   // the connected client
    int m_stopFd = -1;   // eventfd: the stop event
    CommandRecord m_record{};
    std::string m_strPath;
    unsigned char m_packet[kCommandRecordSize]{};
    size_t m_nPacketLen = 0;
    size_t m_nPacketPos = 0;
};

} // namespace YqCom
