#include "UpdateStaging.h"

#include "ZipEntryReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

fs::file_type TypeOf(const fs::path &path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type();
}

// A folder on the way to an entry must be a real folder (not a link placed
// there to lead elsewhere).
bool MakeFolders(const fs::path &base, const fs::path &relative) {
    fs::path current = base;
    for (const auto &part : relative) {
        current /= part;
        const fs::file_type type = TypeOf(current);
        std::error_code ec;
        if (type == fs::file_type::not_found) {
            if (!fs::create_directory(current, ec) && ec) {
                return false;
            }
        } else if (type != fs::file_type::directory) {
            return false;
        }
    }
    return true;
}

// The mode of an unpacked file: the entry's own execute bit for the owner
// (never more than 0755, never setuid); an entry without a Unix mode keeps
// the mode of the file it replaces.
mode_t ModeFor(const PackageEntry &entry, const fs::path &installed) {
    if (entry.hasUnixMode) {
        return entry.ownerExecutable ? 0755 : 0644;
    }
    struct stat st {};
    if (lstat(installed.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return st.st_mode & 0755;
    }
    return 0644;
}

// Owns the descriptor of a file being written; Close reports whether the
// data reached the file.
class OutputFile {
public:
    OutputFile(const fs::path &path, mode_t mode)
        : m_fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode)) {}
    ~OutputFile() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    int Fd() const { return m_fd; }
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace

// One change made to the target, so that it can be taken back.
struct UpdateStaging::Step {
    enum Kind { MadeFolder, SetAside, Placed } kind;
    fs::path path;
    fs::path asidePath; // SetAside: where the replaced file waits
};

UpdateStaging::UpdateStaging(const fs::path &target) : m_target(target) {
    const std::string name = target.filename().empty() ? "root" : target.filename().string();
    std::string pattern = (target.parent_path() / ("." + name + ".update-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fprintf(stderr, "UnPackZipToPath failed, staging folder beside(%s)\n", target.c_str());
        return;
    }
    m_root = pattern;
    std::error_code ec;
    if (!fs::create_directory(m_root / "files", ec) || !fs::create_directory(m_root / "replaced", ec)) {
        fs::remove_all(m_root, ec);
        m_root.clear();
    }
}

UpdateStaging::~UpdateStaging() {
    if (!m_root.empty()) {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
}

bool UpdateStaging::Stage(unzFile zip, const std::vector<PackageEntry> &entries, const std::string &password) {
    if (!IsReady()) {
        return false;
    }
    size_t index = 0;
    for (int ret = unzGoToFirstFile(zip); ret == UNZ_OK && index < entries.size(); ret = unzGoToNextFile(zip)) {
        const PackageEntry &entry = entries[index++];
        if (!StageEntry(zip, entry, password)) {
            // Nothing of the package goes in, so the rest need not be read.
            fprintf(stderr, "UnPackZipToPath, entry(%s) failed\n", entry.name.c_str());
            return false;
        }
    }
    return index == entries.size();
}

bool UpdateStaging::StageEntry(unzFile zip, const PackageEntry &entry, const std::string &password) {
    const fs::path relative = fs::path(entry.name).lexically_normal();
    const fs::path folder = entry.isFolder ? relative : relative.parent_path();
    if (!MakeFolders(m_root / "files", folder)) {
        return false;
    }
    NoteFolders(folder);
    if (entry.isFolder) {
        return true;
    }
    OutputFile file(m_root / "files" / relative, ModeFor(entry, m_target / relative));
    if (file.Fd() < 0) {
        return false;
    }
    const bool copied = CopyCurrentEntry(zip, entry, password, file.Fd());
    const bool closed = file.Close();
    if (m_noted.insert(relative).second) {
        m_files.push_back(relative);
    }
    return copied && closed;
}

void UpdateStaging::NoteFolders(const fs::path &relative) {
    fs::path current;
    for (const auto &part : relative) {
        current /= part;
        if (m_noted.insert(current).second) {
            m_folders.push_back(current);
        }
    }
}

// Every folder of the package must be a real folder in the target or
// missing, every file a plain file or missing: checked before anything
// moves, so that a clash leaves the target untouched.
bool UpdateStaging::TargetAccepts() const {
    for (const auto &folder : m_folders) {
        const fs::file_type type = TypeOf(m_target / folder);
        if (type != fs::file_type::not_found && type != fs::file_type::directory) {
            fprintf(stderr, "UnPackZipToPath, entry(%s) failed\n", folder.c_str());
            return false;
        }
    }
    for (const auto &file : m_files) {
        const fs::file_type type = TypeOf(m_target / file);
        if (type != fs::file_type::not_found && type != fs::file_type::regular) {
            fprintf(stderr, "UnPackZipToPath, entry(%s) failed\n", file.c_str());
            return false;
        }
    }
    return true;
}

bool UpdateStaging::Commit() {
    if (!IsReady() || !TargetAccepts()) {
        return false;
    }
    std::vector<Step> done;
    if (Apply(done)) {
        return true;
    }
    Undo(done);
    return false;
}

bool UpdateStaging::Apply(std::vector<Step> &done) {
    std::error_code ec;
    for (const auto &folder : m_folders) {
        const fs::path path = m_target / folder;
        if (TypeOf(path) == fs::file_type::not_found) {
            if (!fs::create_directory(path, ec)) {
                return false;
            }
            done.push_back({Step::MadeFolder, path, {}});
        }
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        const fs::path path = m_target / m_files[i];
        if (TypeOf(path) == fs::file_type::regular) {
            const fs::path aside = m_root / "replaced" / std::to_string(i);
            if (rename(path.c_str(), aside.c_str()) != 0) {
                fprintf(stderr, "UnPackZipToPath, entry(%s) failed\n", m_files[i].c_str());
                return false;
            }
            done.push_back({Step::SetAside, path, aside});
        }
        if (rename((m_root / "files" / m_files[i]).c_str(), path.c_str()) != 0) {
            fprintf(stderr, "UnPackZipToPath, entry(%s) failed\n", m_files[i].c_str());
            return false;
        }
        done.push_back({Step::Placed, path, {}});
    }
    return true;
}

void UpdateStaging::Undo(const std::vector<Step> &done) {
    for (auto step = done.rbegin(); step != done.rend(); ++step) {
        std::error_code ec;
        bool ok = true;
        switch (step->kind) {
        case Step::Placed:
            ok = fs::remove(step->path, ec);
            break;
        case Step::SetAside:
            ok = rename(step->asidePath.c_str(), step->path.c_str()) == 0;
            break;
        case Step::MadeFolder:
            ok = fs::remove(step->path, ec);
            break;
        }
        if (!ok) {
            fprintf(stderr, "UnPackZipToPath, could not take back(%s)\n", step->path.c_str());
        }
    }
}
