#pragma once

#include <string>

// Unpacks every entry of a ZIP archive below targetFolder. Every entry is
// checked before anything is written: a name that is absolute, holds an
// empty, "." or ".." component (either slash counts as a separator), leads
// outside the folder or is a symbolic link refuses the whole package, and so
// does a package that declares more than 2 GiB or more than the target's
// free space, or an entry past 64 MiB that expands over 1000 times. Entries
// are unpacked into a staging folder inside the target and moved into place
// only when all came out whole at their declared sizes and checksums, so a
// bad package leaves the target as it was. Files keep the owner's execute
// bit of the entry's Unix mode (0755 or 0644). An update that a crash
// interrupted is finished first (FinishInterruptedUpdate); while that fails,
// no package goes in. Messages go to stderr.
bool UnPackZipToPath(const std::string &zipPath, const std::string &targetFolder, const std::string &password);

// Brings targetFolder back to one whole version when a crash interrupted an
// update of it: the update is finished when nothing of it was lost, else
// taken back. False when originals could not be put back (they stay in the
// staging folder for a later start, and the failure is logged).
bool FinishInterruptedUpdate(const std::string &targetFolder);

// Test seam: hook is called with the number of changes an update has made
// to its target so far (0 right before the first).
void SetUpdateStepHook(void (*hook)(int steps));
