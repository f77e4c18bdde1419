#pragma once

// The third-party S3-style fake (npm s3rver, installed by
// scripts/install-deps.sh into tools/s3-fake) as a child process on
// 127.0.0.1 with a port of its own choice, storing under a temporary folder.
// Ended by its pid when the object goes.

#include "TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

class S3rverProcess {
public:
    explicit S3rverProcess(const std::string &bucket);
    ~S3rverProcess();
    S3rverProcess(const S3rverProcess &) = delete;
    S3rverProcess &operator=(const S3rverProcess &) = delete;

    bool Running() const { return m_nPort != 0; }
    // Why it did not start; "" when it runs.
    const std::string &Error() const { return m_strError; }
    uint16_t Port() const { return m_nPort; }
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }
    // The bytes it stored under the key, if any.
    std::optional<std::string> Object(const std::string &key) const;

    static constexpr const char *kKey = "S3RVER";

private:
    TempDir m_dir;
    std::string m_strBucket;
    pid_t m_pid = 0;
    int m_nOutput = -1;
    uint16_t m_nPort = 0;
    std::string m_strError;
};
