#pragma once

#include <string>

// True when an entry name may be written below the target folder: not
// absolute, no drive, and no empty, "." or ".." component (either slash
// counts as a separator). Package entries and the paths an update's journal
// names are both held to it.
bool IsSafeEntryName(const std::string &name);
