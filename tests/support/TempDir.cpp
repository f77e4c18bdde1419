/*
 * Makes a uniquely named temporary folder and removes it with its contents on destruction;
 * ScopedConfigHome points XDG_CONFIG_HOME at one and restores the old value, or unsets it, at its
 * end.
 */
#include "TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yqtest-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable, NUL-terminated copy
    // of the pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ScopedConfigHome::ScopedConfigHome() {
    if (const char *old = std::getenv("XDG_CONFIG_HOME")) {
        m_old = old;
        m_hadOld = true;
    }
    setenv("XDG_CONFIG_HOME", m_dir.str().c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
    if (m_hadOld) {
        setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}
