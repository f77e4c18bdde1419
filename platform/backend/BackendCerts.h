#pragma once

#include <string>
#include <vector>

namespace yqbackend {

// A throw-away certificate authority and one server certificate signed by it,
// written as PEM files into a private folder that goes with the object. The
// server certificate names "localhost", "*.yq.localhost", 127.0.0.1 and any
// extra names given. (libcurl matches a wildcard only when two labels follow
// it, hence "*.yq.localhost" rather than "*.localhost".)
class BackendCerts {
public:
    explicit BackendCerts(const std::vector<std::string> &extraNames = {});
    ~BackendCerts();
    BackendCerts(const BackendCerts &) = delete;
    BackendCerts &operator=(const BackendCerts &) = delete;

    const std::string &CaFile() const { return m_caFile; }
    const std::string &CertFile() const { return m_certFile; }
    const std::string &KeyFile() const { return m_keyFile; }
    const std::string &Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_caFile;
    std::string m_certFile;
    std::string m_keyFile;
};

} // namespace yqbackend
