#include "UpdateStaging.h"

#include "FileHandle.h"
#include "FolderSync.h"
#include "WriteAll.h"
#include "ZipEntryReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// No package entry can name a folder with this prefix: entry names take a
// backslash for a separator.
constexpr char kStagingPrefix[] = ".update\\";

void (*g_stepHook)(int) = nullptr;
int g_steps = 0; // changes made to targets by this process, for the hook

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

fs::path MakeStagingFolder(const fs::path &target) {
    std::string pattern = (target / (std::string(kStagingPrefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fprintf(stderr, "UnPackZipToPath failed, staging folder in(%s)\n", target.c_str());
        return {};
    }
    return pattern;
}

bool IsStagingFolder(const fs::path &path) {
    return path.filename().string().rfind(kStagingPrefix, 0) == 0 && TypeOf(path) == fs::file_type::directory;
}

bool CopyData(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (!WriteAll(to, buffer, static_cast<size_t>(got))) {
            return false;
        }
    }
}

// A synced copy of installed at aside, with its permission bits; it takes
// its name only once whole, so a crash never leaves a cut-off original.
bool CopyAside(const fs::path &installed, const fs::path &aside) {
    FileHandle from(open(installed.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (from.Fd() < 0 || fstat(from.Fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const fs::path part = aside.string() + ".part";
    unlink(part.c_str());
    FileHandle to(open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const bool copied =
        to.Fd() >= 0 && CopyData(from.Fd(), to.Fd()) && fchmod(to.Fd(), st.st_mode & 0777) == 0 && to.Sync();
    if (!to.Close() || !copied || rename(part.c_str(), aside.c_str()) != 0) {
        unlink(part.c_str());
        return false;
    }
    return true;
}

// The original keeps a second name in the staging folder: a hard link, or
// a copy where the kernel refuses to link a file of another owner
// (protected hard links), which renaming over it still may replace.
bool KeepAside(const fs::path &installed, const fs::path &aside) {
    if (link(installed.c_str(), aside.c_str()) == 0) {
        return true;
    }
    return errno == EPERM && CopyAside(installed, aside);
}

// Syncs each folder below base that holds one of the paths, once.
bool SyncParents(const fs::path &base, const std::vector<UpdateJournal::File> &files) {
    std::set<fs::path> done;
    bool synced = true;
    for (const auto &file : files) {
        const fs::path folder = (base / file.relative).parent_path();
        if (done.insert(folder).second) {
            synced = SyncFolder(folder) && synced;
        }
    }
    return synced;
}

// Syncs each of the folders that still exists.
bool SyncExisting(const std::set<fs::path> &folders) {
    bool synced = true;
    for (const auto &folder : folders) {
        if (TypeOf(folder) == fs::file_type::directory) {
            synced = SyncFolder(folder) && synced;
        }
    }
    return synced;
}

} // namespace

UpdateStaging::UpdateStaging(const fs::path &target)
    : m_target(target), m_root(MakeStagingFolder(target)), m_journal(m_root) {
    std::error_code ec;
    if (IsReady() && (!fs::create_directory(m_root / "files", ec) || !fs::create_directory(m_root / "replaced", ec))) {
        fs::remove_all(m_root, ec);
        m_root.clear();
    }
}

UpdateStaging::UpdateStaging(const fs::path &target, const fs::path &leftover)
    : m_target(target), m_root(leftover), m_journal(leftover) {
    m_journal.Load();
}

UpdateStaging::~UpdateStaging() {
    if (!m_root.empty() && !m_keep) {
        RemoveFolder();
    }
}

// The journal goes first, and its removal reaches the disk before anything
// else of the folder goes: a crash or a power cut in what follows leaves a
// folder without a journal, only leftovers to delete, never an update whose
// record outlived the originals it kept.
void UpdateStaging::RemoveFolder() {
    const bool hadJournal = TypeOf(m_root / "journal") != fs::file_type::not_found;
    if (!m_journal.Remove()) {
        fprintf(stderr, "UnPackZipToPath, kept(%s): its journal could not be removed\n", m_root.c_str());
        return;
    }
    if (hadJournal) {
        Stepped();
    }
    // Deepest first, one entry at a time: the folder itself last.
    std::vector<fs::path> entries{m_root};
    std::error_code ec;
    for (fs::recursive_directory_iterator item(m_root, ec), end; !ec && item != end; item.increment(ec)) {
        entries.push_back(item->path());
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (!fs::remove(*entry, ec)) {
            fprintf(stderr, "UnPackZipToPath, could not remove(%s)\n", entry->c_str());
            return;
        }
        Stepped();
    }
}

void UpdateStaging::SetStepHook(void (*hook)(int)) {
    g_stepHook = hook;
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
    FileHandle file(open((m_root / "files" / relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                         ModeFor(entry, m_target / relative)));
    if (file.Fd() < 0) {
        return false;
    }
    // On disk before anything moves: a power cut must not leave an empty
    // file in place of a replaced one.
    const bool copied = CopyCurrentEntry(zip, entry, password, file.Fd()) && file.Sync();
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

// The folders of the staged files, and the staging folder itself in the
// target, reach the disk before the first move too.
bool UpdateStaging::SyncStaged() const {
    bool synced = SyncFolder(m_root / "files");
    for (const auto &folder : m_folders) {
        synced = SyncFolder(m_root / "files" / folder) && synced;
    }
    return SyncFolder(m_root / "replaced") && SyncFolder(m_root) && SyncFolder(m_target) && synced;
}

UpdateJournal::Plan UpdateStaging::MakePlan() const {
    UpdateJournal::Plan plan;
    for (const auto &folder : m_folders) {
        if (TypeOf(m_target / folder) == fs::file_type::not_found) {
            plan.folders.push_back(folder);
        }
    }
    for (const auto &file : m_files) {
        plan.files.push_back({file, TypeOf(m_target / file) == fs::file_type::regular});
    }
    return plan;
}

bool UpdateStaging::Commit() {
    if (!IsReady() || !TargetAccepts()) {
        return false;
    }
    if (!SyncStaged()) {
        fprintf(stderr, "UnPackZipToPath failed, staged files not synced\n");
        return false;
    }
    Stepped(0);
    if (!m_journal.Begin(MakePlan())) {
        fprintf(stderr, "UnPackZipToPath failed, journal not written(%s)\n", m_root.c_str());
        return false;
    }
    Stepped();
    if (MoveAll()) {
        return true;
    }
    TakeBackOrKeep();
    return false;
}

bool UpdateStaging::FinishLeftovers(const fs::path &target) {
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (fs::directory_iterator item(target, ec), end; !ec && item != end; item.increment(ec)) {
        if (IsStagingFolder(item->path())) {
            leftovers.push_back(item->path());
        }
    }
    std::sort(leftovers.begin(), leftovers.end());
    bool whole = true;
    for (const auto &leftover : leftovers) {
        UpdateStaging staging(target, leftover);
        whole = staging.Finish() && whole;
    }
    return whole;
}

bool UpdateStaging::Finish() {
    Stepped(0);
    if (m_journal.Damaged()) {
        // What moved cannot be told: the originals stay for a person to judge.
        m_keep = true;
        fprintf(stderr, "UnPackZipToPath, kept(%s): its journal is damaged\n", m_root.c_str());
        return false;
    }
    if (!m_journal.Ready()) {
        // Cut off before the first move: nothing of it is in the target.
        fprintf(stderr, "UnPackZipToPath, dropped an unfinished update(%s)\n", m_root.c_str());
        return true;
    }
    if (!m_journal.TakingBack() && AllPlaced()) {
        // Every file went in: what is left of the originals' second names
        // only waits to be removed, and is never put back.
        return Finished(SyncParents(m_target, m_journal.GetPlan().files));
    }
    if (CanMoveOn() && MoveAll()) {
        return Finished(true);
    }
    if (!TakeBackOrKeep()) {
        return false;
    }
    fprintf(stderr, "UnPackZipToPath, took back an interrupted update(%s)\n", m_root.c_str());
    return true;
}

bool UpdateStaging::Finished(bool synced) {
    if (!synced) {
        m_keep = true;
        fprintf(stderr, "UnPackZipToPath, kept(%s): the finished update is not synced\n", m_root.c_str());
        return false;
    }
    fprintf(stderr, "UnPackZipToPath, finished an interrupted update(%s)\n", m_root.c_str());
    return true;
}

// Each file of the plan was recorded as placed and is no longer staged.
bool UpdateStaging::AllPlaced() const {
    const size_t count = m_journal.GetPlan().files.size();
    for (size_t i = 0; i < count; ++i) {
        if (!m_journal.Placing(i) || IsStaged(i)) {
            return false;
        }
    }
    return true;
}

// An interrupted update goes on only when none of it is lost: each file is
// still staged, or was placed and is there; and taking it back had not begun.
bool UpdateStaging::CanMoveOn() const {
    if (m_journal.TakingBack()) {
        return false;
    }
    const auto &files = m_journal.GetPlan().files;
    for (size_t i = 0; i < files.size(); ++i) {
        const bool placed = m_journal.Placing(i) && TypeOf(m_target / files[i].relative) == fs::file_type::regular;
        if (!IsStaged(i) && !placed) {
            return false;
        }
    }
    return true;
}

// Picks up where the journal's plan stands, so that it also finishes what
// an interrupted run began.
bool UpdateStaging::MoveAll() {
    return KeepOriginals() && MakeTargetFolders() && PlaceFiles();
}

// Every installed file to be replaced gets a second name in the staging
// folder first; its own path never goes without a file.
bool UpdateStaging::KeepOriginals() {
    const auto &files = m_journal.GetPlan().files;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].replaces || !IsStaged(i) || TypeOf(Original(i)) != fs::file_type::not_found) {
            continue;
        }
        if (!KeepAside(m_target / files[i].relative, Original(i))) {
            fprintf(stderr, "UnPackZipToPath, entry(%s) failed\n", files[i].relative.c_str());
            return false;
        }
        Stepped();
    }
    return SyncFolder(m_root / "replaced");
}

bool UpdateStaging::MakeTargetFolders() {
    const auto &folders = m_journal.GetPlan().folders;
    for (const auto &folder : folders) {
        const fs::path path = m_target / folder;
        const fs::file_type type = TypeOf(path);
        std::error_code ec;
        if (type == fs::file_type::not_found && fs::create_directory(path, ec)) {
            Stepped();
        } else if (type != fs::file_type::directory) {
            fprintf(stderr, "UnPackZipToPath, entry(%s) failed\n", folder.c_str());
            return false;
        }
    }
    for (const auto &folder : folders) {
        if (!SyncFolder((m_target / folder).parent_path())) {
            return false;
        }
    }
    return true;
}

bool UpdateStaging::PlaceFiles() {
    const auto &files = m_journal.GetPlan().files;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!IsStaged(i)) {
            continue; // placed before a crash
        }
        if (!m_journal.NotePlacing(i)) {
            fprintf(stderr, "UnPackZipToPath failed, journal not written(%s)\n", m_root.c_str());
            return false;
        }
        Stepped();
        if (rename(Staged(i).c_str(), (m_target / files[i].relative).c_str()) != 0) {
            fprintf(stderr, "UnPackZipToPath, entry(%s) failed\n", files[i].relative.c_str());
            return false;
        }
        Stepped();
    }
    // The moves reach the disk before the originals' second names go.
    return SyncParents(m_target, files);
}

// Puts every original back over its path and removes the new files and the
// folders made (when empty). Each step may be done again after a crash; none
// is made before the journal says that taking back began.
bool UpdateStaging::TakeBack() {
    if (!m_journal.NoteTakingBack()) {
        // Nothing goes back unannounced: the folder stays as it is, and a
        // later start goes on from what the journal says.
        fprintf(stderr, "UnPackZipToPath failed, journal not written(%s)\n", m_root.c_str());
        return false;
    }
    Stepped();
    const auto &plan = m_journal.GetPlan();
    std::set<fs::path> touched;
    bool whole = true;
    for (size_t i = plan.files.size(); i-- > 0;) {
        const fs::path path = m_target / plan.files[i].relative;
        touched.insert(path.parent_path());
        if (!TakeBackFile(i, path)) {
            fprintf(stderr, "UnPackZipToPath, could not take back(%s)\n", plan.files[i].relative.c_str());
            whole = false;
        }
    }
    for (auto folder = plan.folders.rbegin(); folder != plan.folders.rend(); ++folder) {
        touched.insert((m_target / *folder).parent_path());
        if (rmdir((m_target / *folder).c_str()) == 0) { // only an empty one goes
            Stepped();
        }
    }
    // On disk before the journal goes.
    return SyncExisting(touched) && whole;
}

// An original that was never set aside is still at its path: it counts as
// back, and so does one already renamed back.
bool UpdateStaging::TakeBackFile(size_t file, const fs::path &path) {
    if (m_journal.GetPlan().files[file].replaces) {
        if (TypeOf(Original(file)) == fs::file_type::not_found) {
            return true;
        }
        if (rename(Original(file).c_str(), path.c_str()) != 0) {
            return false;
        }
    } else if (!m_journal.Placing(file) || IsStaged(file)) {
        return true;
    } else if (unlink(path.c_str()) != 0) {
        return errno == ENOENT;
    }
    Stepped();
    return true;
}

// The staging folder stays while it holds originals that are not back.
bool UpdateStaging::TakeBackOrKeep() {
    m_keep = !TakeBack();
    if (m_keep) {
        fprintf(stderr, "UnPackZipToPath, kept(%s) with the originals for a later start\n", m_root.c_str());
    }
    return !m_keep;
}

bool UpdateStaging::IsStaged(size_t file) const {
    return TypeOf(Staged(file)) == fs::file_type::regular;
}

fs::path UpdateStaging::Staged(size_t file) const {
    return m_root / "files" / m_journal.GetPlan().files[file].relative;
}

fs::path UpdateStaging::Original(size_t file) const {
    return m_root / "replaced" / std::to_string(file);
}

void UpdateStaging::Stepped(int count) {
    g_steps += count;
    if (g_stepHook != nullptr) {
        g_stepHook(g_steps);
    }
}
