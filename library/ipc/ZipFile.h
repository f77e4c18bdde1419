#pragma once

#include <string>

namespace YqCom {

// Packs one file into a new ZIP archive under the file's own name (the text
// after the last "/"). Messages go to stderr. Paths are UTF-8.
bool ZipFile(const std::string &sourcePath, const std::string &zipPath);

} // namespace YqCom
