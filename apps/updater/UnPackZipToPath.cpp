/*
 * Unpacks a ZIP update package in two passes over the same entry order, so the list index matches
 * the archive's current entry. First, every header is checked into a PackageEntry list and the
 * declared total is weighed against a fixed bound and the free space. Only then does UpdateStaging
 * stage and commit the entries. Staging folders left by an interrupted run are finished before any
 * of this, and a failure there refuses the new package.
 */
#include "UnPackZipToPath.h"

#include "EntryName.h"
#include "PackageEntry.h"
#include "UpdateStaging.h"

#include <unzip.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The high byte of an entry's made-by version names the host system; for a Unix host, the upper 16
// bits of the external attributes carry the entry's Unix mode.
constexpr unsigned long kUnixHost = 3;
// Bounds on what a package may declare: its whole size, and how far one
// large entry may expand against its compressed size.
constexpr uint64_t kMaxPackageBytes = 2ull << 30;
// For example, an entry declaring 100 MiB (104857600 bytes) needs at least 104857 compressed
// bytes; an entry of 64 MiB or less is never ratio-checked.
constexpr uint64_t kRatioCheckedFrom = 64ull << 20;
constexpr uint64_t kMaxExpansion = 1000;

// Owns an open archive.
class UnzipHandle {
public:
    explicit UnzipHandle(const std::string &path) : m_zip(unzOpen64(path.c_str())) {}
    ~UnzipHandle() {
        if (m_zip != nullptr) {
            unzClose(m_zip);
        }
    }
    // Copying is refused so that the archive is closed only once.
    UnzipHandle(const UnzipHandle &) = delete;
    UnzipHandle &operator=(const UnzipHandle &) = delete;
    unzFile get() const { return m_zip; }

private:
    unzFile m_zip;
};

bool HasUnixMode(const unz_file_info64 &info) {
    return ((info.version >> 8) & 0xff) == kUnixHost;
}

unsigned long UnixMode(const unz_file_info64 &info) {
    return (info.external_fa >> 16) & 0xffff;
}

bool IsSymlinkEntry(const unz_file_info64 &info) {
    return HasUnixMode(info) && (UnixMode(info) & S_IFMT) == S_IFLNK;
}

bool ExpandsTooFar(const PackageEntry &entry) {
    return entry.size > kRatioCheckedFrom && entry.compressedSize < entry.size / kMaxExpansion;
}

// Reads one entry's header and checks its name and declared sizes.
bool ReadEntry(unzFile zip, const fs::path &target, PackageEntry &entry) {
    unz_file_info64 info{};
    // The buffer keeps room for the terminating NUL, and a name whose length reaches that room is
    // refused rather than read cut short.
    char name[4096] = {};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof name - 1) {
        fprintf(stderr, "UnPackZipToPath failed, bad entry header\n");
        return false;
    }
    entry.name = name;
    // Packages made on Windows may separate folders with "\\".
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    if (!entry.name.empty() && entry.name.back() == '/') {
        entry.isFolder = true;
        entry.name.pop_back();
    }
    // Checked lexically against the canonical target, without touching the disk: a name such as
    // a/../../x normalizes outside it, and its relative path starts with "..".
    const fs::path full = (target / entry.name).lexically_normal();
    const auto rel = full.lexically_relative(target);
    if (!IsSafeEntryName(entry.name) || IsSymlinkEntry(info) || rel.empty() || *rel.begin() == "..") {
        fprintf(stderr, "UnPackZipToPath failed, refused entry(%s)\n", name);
        return false;
    }
    entry.hasUnixMode = HasUnixMode(info);
    entry.ownerExecutable = entry.hasUnixMode && (UnixMode(info) & S_IXUSR) != 0;
    entry.size = info.uncompressed_size;
    entry.compressedSize = info.compressed_size;
    entry.crc = static_cast<uint32_t>(info.crc);
    if (ExpandsTooFar(entry)) {
        fprintf(stderr, "UnPackZipToPath failed, entry(%s) expands too far\n", name);
        return false;
    }
    return true;
}

// Reads every entry's header; false on the first bad one.
bool CollectEntries(unzFile zip, const fs::path &target, std::vector<PackageEntry> &entries) {
    for (int ret = unzGoToFirstFile(zip); ret == UNZ_OK; ret = unzGoToNextFile(zip)) {
        PackageEntry entry;
        if (!ReadEntry(zip, target, entry)) {
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

// The package's declared size must stay under the fixed bound and fit in
// the target's free space.
bool FitsTheTarget(const fs::path &target, const std::vector<PackageEntry> &entries) {
    uint64_t total = 0;
    for (const auto &entry : entries) {
        // Comparing against the room left, instead of adding first, keeps total from overflowing;
        // total stays within the bound, so the subtraction never wraps. With 1.5 GiB already
        // counted, an entry of 0.6 GiB is refused.
        if (entry.size > kMaxPackageBytes - total) {
            fprintf(stderr, "UnPackZipToPath failed, package too large(over %llu bytes)\n",
                    static_cast<unsigned long long>(kMaxPackageBytes));
            return false;
        }
        total += entry.size;
    }
    struct statvfs fsInfo {};
    // A failed statvfs also refuses the package; free space counts the blocks available to
    // unprivileged users times the fragment size.
    if (statvfs(target.c_str(), &fsInfo) != 0 || static_cast<uint64_t>(fsInfo.f_bavail) * fsInfo.f_frsize < total) {
        fprintf(stderr, "UnPackZipToPath failed, package of %llu bytes exceeds the free space\n",
                static_cast<unsigned long long>(total));
        return false;
    }
    return true;
}

} // namespace

bool UnPackZipToPath(const std::string &zipPath, const std::string &targetFolder, const std::string &password) {
    std::error_code ec;
    if (!fs::is_regular_file(zipPath, ec) || !fs::is_directory(targetFolder, ec)) {
        fprintf(stderr, "UnPackZipToPath failed, invalid file or dir\n");
        return false;
    }
    // A failed canonical leaves ec set, which skips FinishLeftovers here and makes result false
    // below.
    const fs::path target = fs::canonical(targetFolder, ec);
    if (!ec && !UpdateStaging::FinishLeftovers(target)) {
        fprintf(stderr, "UnPackZipToPath failed, an interrupted update is not finished\n");
        return false;
    }
    UnzipHandle zip(zipPath);
    if (zip.get() == nullptr) {
        fprintf(stderr, "UnPackZipToPath failed, open zip(%s) failed\n", zipPath.c_str());
        return false;
    }
    std::vector<PackageEntry> entries;
    bool result = !ec && CollectEntries(zip.get(), target, entries) && FitsTheTarget(target, entries);
    if (result) {
        // When this scope ends, the staging object's destructor removes its folder unless Commit
        // or its take-back chose to keep it.
        UpdateStaging staging(target);
        result = staging.Stage(zip.get(), entries, password) && staging.Commit();
    }
    fprintf(stderr, "UnPackZipToPath, success(%d)\n", result ? 1 : 0);
    return result;
}

bool FinishInterruptedUpdate(const std::string &targetFolder) {
    std::error_code ec;
    const fs::path target = fs::canonical(targetFolder, ec);
    return ec || UpdateStaging::FinishLeftovers(target);
}

void SetUpdateStepHook(void (*hook)(int)) {
    UpdateStaging::SetStepHook(hook);
}
