#pragma once

#include "BackendServer.h"

#include <string>

// The cloud upload as the user-interface program does it after login:
// credentials from the backend (UpdateCosConfig), then a generated 5 MiB
// file in parts to the object store, here an in-process loopback store
// that the bucket's host name is pinned to. Prints the result and the
// remote URL and checks the stored bytes.
class HostUpload {
public:
    explicit HostUpload(yqbackend::BackendServer &backend) : m_backend(backend) {}

    bool Run();

    static constexpr size_t kFileSize = 5 * 1024 * 1024;
    static constexpr const char *kStoreDomain = "yq.localhost";

private:
    yqbackend::BackendServer &m_backend;
};
