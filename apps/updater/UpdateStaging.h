#pragma once

#include "PackageEntry.h"

#include <unzip.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// A package unpacked beside its target first and moved into place only
// when every entry came out whole, so that a failed update leaves the
// installed files as they were. The staging folder ("<parent>/.<name>.update-
// XXXXXX", on the target's file system so that files move by rename) is
// removed with the object, whatever happened.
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

private:
    struct Step;

    bool StageEntry(unzFile zip, const PackageEntry &entry, const std::string &password);
    void NoteFolders(const std::filesystem::path &relative);
    bool TargetAccepts() const;
    bool Apply(std::vector<Step> &done);
    static void Undo(const std::vector<Step> &done);

    std::filesystem::path m_target;
    std::filesystem::path m_root;                 // the staging folder, "" when it could not be made
    std::vector<std::filesystem::path> m_folders; // relative, parents first
    std::vector<std::filesystem::path> m_files;   // relative, each once
    std::set<std::filesystem::path> m_noted;      // what the two lists hold
};
