#include "UnPackZipToPath.h"

#include <unzip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned long kUnixHost = 3;

struct Entry {
    std::string name;
    bool isFolder = false;
};

// Owns an open archive.
class UnzipHandle {
public:
    explicit UnzipHandle(const std::string &path) : m_zip(unzOpen64(path.c_str())) {}
    ~UnzipHandle() {
        if (m_zip != nullptr) {
            unzClose(m_zip);
        }
    }
    UnzipHandle(const UnzipHandle &) = delete;
    UnzipHandle &operator=(const UnzipHandle &) = delete;
    unzFile get() const { return m_zip; }

private:
    unzFile m_zip;
};

bool IsSymlinkEntry(const unz_file_info64 &info) {
    const unsigned long host = (info.version >> 8) & 0xff;
    return host == kUnixHost && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// Reads every entry's header and checks its name; false on the first bad one.
bool CollectEntries(unzFile zip, const fs::path &target, std::vector<Entry> &entries) {
    for (int ret = unzGoToFirstFile(zip); ret == UNZ_OK; ret = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[4096] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name - 1) {
            fprintf(stderr, "UnPackZipToPath failed, bad entry header\n");
            return false;
        }
        Entry entry{name, false};
        // Packages made on Windows may separate folders with "\\".
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        if (!entry.name.empty() && entry.name.back() == '/') {
            entry.isFolder = true;
            entry.name.pop_back();
        }
        const fs::path full = (target / entry.name).lexically_normal();
        const auto rel = full.lexically_relative(target);
        if (!IsSafeEntryName(entry.name) || IsSymlinkEntry(info) || rel.empty() || *rel.begin() == "..") {
            fprintf(stderr, "UnPackZipToPath failed, refused entry(%s)\n", name);
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

// A folder on the way to an entry must be a real folder below the target
// (not a link placed there to lead elsewhere).
bool MakeFolders(const fs::path &target, const fs::path &relative) {
    fs::path current = target;
    for (const auto &part : relative) {
        current /= part;
        std::error_code ec;
        const auto status = fs::symlink_status(current, ec);
        if (status.type() == fs::file_type::not_found) {
            if (!fs::create_directory(current, ec) && ec) {
                return false;
            }
        } else if (status.type() != fs::file_type::directory) {
            return false;
        }
    }
    return true;
}

bool WriteCurrentEntry(unzFile zip, const fs::path &path, const std::string &password) {
    if (unzOpenCurrentFilePassword(zip, password.empty() ? nullptr : password.c_str()) != UNZ_OK) {
        return false;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    std::vector<char> buffer(64 * 1024);
    while (ok) {
        const int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = write(fd, buffer.data(), static_cast<size_t>(got)) == got;
    }
    if (fd >= 0) {
        ok = close(fd) == 0 && ok;
    }
    // A bad checksum shows when the entry is closed.
    return unzCloseCurrentFile(zip) == UNZ_OK && ok;
}

bool ExtractAll(unzFile zip, const fs::path &target, const std::vector<Entry> &entries, const std::string &password) {
    bool result = true;
    size_t index = 0;
    for (int ret = unzGoToFirstFile(zip); ret == UNZ_OK && index < entries.size(); ret = unzGoToNextFile(zip)) {
        const Entry &entry = entries[index++];
        const fs::path relative = fs::path(entry.name).lexically_normal();
        const fs::path folder = entry.isFolder ? relative : relative.parent_path();
        bool ok = MakeFolders(target, folder);
        if (ok && !entry.isFolder) {
            ok = WriteCurrentEntry(zip, target / relative, password);
        }
        if (!ok) {
            fprintf(stderr, "UnPackZipToPath, entry(%s) failed\n", entry.name.c_str());
            result = false; // the rest are still written, as before
        }
    }
    return result;
}

} // namespace

bool IsSafeEntryName(const std::string &name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        const size_t sep = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (sep == std::string::npos) {
            return true;
        }
        start = sep + 1;
    }
}

bool UnPackZipToPath(const std::string &zipPath, const std::string &targetFolder, const std::string &password) {
    std::error_code ec;
    if (!fs::is_regular_file(zipPath, ec) || !fs::is_directory(targetFolder, ec)) {
        fprintf(stderr, "UnPackZipToPath failed, invalid file or dir\n");
        return false;
    }
    UnzipHandle zip(zipPath);
    if (zip.get() == nullptr) {
        fprintf(stderr, "UnPackZipToPath failed, open zip(%s) failed\n", zipPath.c_str());
        return false;
    }
    const fs::path target = fs::canonical(targetFolder, ec);
    std::vector<Entry> entries;
    bool result = !ec && CollectEntries(zip.get(), target, entries);
    if (result) {
        result = ExtractAll(zip.get(), target, entries, password);
    }
    fprintf(stderr, "UnPackZipToPath, success(%d)\n", result ? 1 : 0);
    return result;
}
