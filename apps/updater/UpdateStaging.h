#pragma once

#include "PackageEntry.h"
#include "UpdateJournal.h"

#include <unzip.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// A package unpacked into a staging folder inside its target first and
// moved into place only when every entry came out whole, so that a failed
// update leaves the installed files as they were. The staging folder
// ("<target>/.update\XXXXXX") is on the target's own file system, so files
// move by rename, and its name holds a "\", which no package entry can
// name. Each installed file stays at its path throughout: the original is
// kept by a hard link in the staging folder and the new file renamed over
// it. A record of the moves (UpdateJournal) lets a later start finish an
// update that a crash interrupted. The staging folder is removed with the
// object, its journal first, unless it still holds originals that could not
// be put back or a step could not be recorded. Runs of the updater take
// turns (UpdateLock): one object works on a target at a time.
class UpdateStaging {
public:
    explicit UpdateStaging(const std::filesystem::path &target);
    ~UpdateStaging();
    UpdateStaging(const UpdateStaging &) = delete;
    UpdateStaging &operator=(const UpdateStaging &) = delete;

    bool IsReady() const { return !m_root.empty(); }

    // Writes every entry (in archive order) below the staging folder; false
    // at the first one that fails.
    bool Stage(unzFile zip, const std::vector<PackageEntry> &entries, const std::string &password);
    // Moves the staged files into the target: all of them, or none when one
    // cannot go (what was moved already goes back).
    bool Commit();

    // Brings the target back to one whole version from every staging folder
    // a crash left in it, and removes them. A folder without a finished plan
    // is dropped. An update whose every file was placed is finished; one
    // whose moves had begun is finished when nothing of it is missing and it
    // was not being taken back; otherwise it is taken back. False when
    // originals could not be put back or a step could not be recorded: their
    // staging folder stays for a later start.
    static bool FinishLeftovers(const std::filesystem::path &target);

    // Test seam: hook is called with the number of changes updates of this
    // process have made to their targets (the count so far right before an
    // update or a recovery makes its first).
    static void SetStepHook(void (*hook)(int steps));

private:
    UpdateStaging(const std::filesystem::path &target, const std::filesystem::path &leftover);

    bool StageEntry(unzFile zip, const PackageEntry &entry, const std::string &password);
    void NoteFolders(const std::filesystem::path &relative);
    bool TargetAccepts() const;
    bool SyncStaged() const;
    UpdateJournal::Plan MakePlan() const;
    bool Finish();
    bool Finished(bool synced);
    bool AllPlaced() const;
    bool CanMoveOn() const;
    bool MoveAll();
    bool KeepOriginals();
    bool MakeTargetFolders();
    bool PlaceFiles();
    bool TakeBack();
    bool TakeBackFile(size_t file, const std::filesystem::path &path);
    bool TakeBackOrKeep();
    void RemoveFolder();
    bool IsStaged(size_t file) const;
    std::filesystem::path Staged(size_t file) const;
    std::filesystem::path Original(size_t file) const;
    void Stepped(int count = 1);

    std::filesystem::path m_target;
    std::filesystem::path m_root;                 // the staging folder, "" when it could not be made
    std::vector<std::filesystem::path> m_folders; // relative, parents first
    std::vector<std::filesystem::path> m_files;   // relative, each once
    std::set<std::filesystem::path> m_noted;      // what the two lists hold
    UpdateJournal m_journal;
    bool m_keep = false; // the folder stays for a later start
};
