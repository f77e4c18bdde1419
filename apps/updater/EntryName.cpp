/*
 * Rejects absolute, drive-prefixed and dot-component names, splitting on both slash kinds.
 */
#include "EntryName.h"

bool IsSafeEntryName(const std::string &name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        const size_t sep = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        // A doubled or trailing separator yields an empty part, so "a//b" and "a/" both fail.
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (sep == std::string::npos) {
            return true;
        }
        start = sep + 1;
    }
}
