#pragma once

#include <string>

// Unpacks every entry of a ZIP archive below targetFolder. Every entry name
// is checked before anything is written: a name that is absolute, holds an
// empty, "." or ".." component (either slash counts as a separator), leads
// outside the folder or is a symbolic link refuses the whole package, so a
// bad package writes nothing. Messages go to stderr.
bool UnPackZipToPath(const std::string &zipPath, const std::string &targetFolder, const std::string &password);

// True when an entry name may be written below the target folder.
bool IsSafeEntryName(const std::string &name);
