#pragma once

#include <filesystem>

// Syncs a folder's entries (the names made, renamed or removed in it) to
// its disk, so that they outlive a power cut.
bool SyncFolder(const std::filesystem::path &folder);
