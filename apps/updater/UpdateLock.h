#pragma once

#include "FileHandle.h"

#include <chrono>
#include <filesystem>

// Runs of the updater on one install take turns: an exclusive flock on a
// hidden file of the install folder, held from before an interrupted update
// is looked at until the run ends, so that no run works in a staging folder
// another run holds. The file stays; the lock goes with the descriptor, so
// it is released however the run ends.
class UpdateLock {
public:
    enum class Result {
        kHeld,   // this run holds the lock
        kBusy,   // another run held it for the whole wait
        kFailed, // no lock file could be had
    };

    explicit UpdateLock(const std::filesystem::path &target);
    UpdateLock(const UpdateLock &) = delete;
    UpdateLock &operator=(const UpdateLock &) = delete;

    // Takes the lock, waiting up to bound while another run holds it (the
    // wait is logged once).
    Result Acquire(std::chrono::milliseconds bound);

private:
    std::filesystem::path m_path;
    FileHandle m_file;
};
