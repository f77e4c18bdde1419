#pragma once

// Where a directory provider finds the file for a request URL, and the MIME
// type it answers with. The URL's rest after the provider's prefix names a
// file inside the provider's folder and never anything outside it.

#include <filesystem>
#include <string>

namespace browser_engine {

struct DirectoryLookup {
    enum Kind {
        NotMine, // the URL does not start with the prefix
        Refused, // the rest is unsafe, or names no regular file in the folder
        Found
    };
    Kind kind = NotMine;
    std::filesystem::path file; // canonical; Found only
};

// The prefix as providers compare it: scheme and host lower-cased, ending
// with "/".
std::string NormalizeProviderPrefix(const std::string &prefix);

// Looks the URL up under a normalised prefix. The rest, without query or
// fragment, is percent-decoded once; NUL, backslashes, ".." segments and
// absolute forms are refused; the file, symlinks followed, must lie inside
// the canonical folder, which must be given as an absolute path.
DirectoryLookup LookUpDirectoryFile(const std::string &prefix, const std::string &folder, const std::string &url);

// By the file's extension, case-insensitive; "application/octet-stream" for
// unknown ones.
std::string MimeTypeForPath(const std::filesystem::path &file);

} // namespace browser_engine
