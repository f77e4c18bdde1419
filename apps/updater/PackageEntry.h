#pragma once

#include <cstdint>
#include <string>

// One entry of an update package as its header declares it, after its name
// was checked.
struct PackageEntry {
    std::string name; // "/"-separated, without a trailing "/"
    bool isFolder = false;
    bool hasUnixMode = false;     // made on Unix: the mode below is the entry's own
    bool ownerExecutable = false; // the owner's execute bit of that mode
    uint64_t size = 0;            // declared uncompressed size
    uint64_t compressedSize = 0;
    uint32_t crc = 0;
};
