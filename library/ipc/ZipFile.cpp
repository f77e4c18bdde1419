/*
 * Streams one regular file into a new deflate ZIP archive, stored under the file's base name. The
 * source is checked and opened before the archive is created. Any failure after creation deletes
 * the partial archive.
 */
#include "ZipFile.h"

#include <zip.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace YqCom {

bool ZipFile(const std::string &sourcePath, const std::string &zipPath) {
    if (sourcePath.empty() || zipPath.empty()) {
        fprintf(stderr, "failed: empty path.\n");
        return false;
    }
    struct stat st {};
    std::ifstream in(sourcePath, std::ios::binary);
    if (stat(sourcePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !in.is_open()) {
        fprintf(stderr, "failed: invalid path(%s).\n", sourcePath.c_str());
        return false;
    }
    // APPEND_STATUS_CREATE creates the archive, or overwrites a file already at that path.
    zipFile zip = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        fprintf(stderr, "failed: create zip file(%s) failed.\n", zipPath.c_str());
        return false;
    }
    const size_t slash = sourcePath.rfind('/');
    // For example, "/d/log/app.log" is stored as "app.log". A path without "/" is used whole.
    const std::string entry = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
    zip_fileinfo info{};
    // The trailing 1 turns on ZIP64 for the entry.
    bool ok = zipOpenNewFileInZip64(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    std::vector<char> buffer(64 * 1024);
    // Reads 64 KiB at a time. The last read hits end-of-file but still writes its partial count,
    // so a 70 KiB file goes as 64 KiB plus 6 KiB.
    while (ok && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<unsigned>(in.gcount());
        ok = got == 0 || zipWriteInFileInZip(zip, buffer.data(), got) == ZIP_OK;
    }
    // bad marks a real read error; the eof and fail flags set by the last read are expected.
    ok = !in.bad() && ok;
    // Both closes run even after a failure so the handles are released. ok is tested last so the
    // calls are never skipped.
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    if (!ok) {
        fprintf(stderr, "failed: create zip file(%s) failed.\n", zipPath.c_str());
        std::remove(zipPath.c_str());
    }
    return ok;
}

} // namespace YqCom
