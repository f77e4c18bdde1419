#pragma once

#include "PackageEntry.h"

#include <unzip.h>

#include <string>

// Copies the archive's current entry into fd. The entry is inflated here
// rather than inside minizip, so that the copy stops at the size the header
// declares: an entry whose data runs past it, ends short of it or does not
// match its checksum fails, and never more than the declared size is written.
bool CopyCurrentEntry(unzFile zip, const PackageEntry &entry, const std::string &password, int fd);
