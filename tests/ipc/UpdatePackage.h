#pragma once

// Update packages made for the updater's tests, and views of the folders
// an update works on.

#include "IpcTestEnv.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace yqipctest {

namespace fs = std::filesystem;

// The file runs of the updater on one install lock.
constexpr char kUpdateLockName[] = ".update\\lock";

// Entry data written as given, with the header's size and checksum as
// given: a package that lies about its entries.
struct RawData {
    std::string bytes;
    uint64_t declaredSize;
    uint32_t crc;
    int method = Z_DEFLATED;
};

struct ZipEntry {
    std::string name;
    std::string content;
    bool symlink = false;
    unsigned long mode = 0; // Unix mode; 0: 0644 for a file, 0755 for a folder
    bool madeOnUnix = true;
    std::optional<RawData> raw{};
};

inline uint32_t Crc(const std::string &data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(data.data()), data.size()));
}

// Raw deflate data of input; a full flush instead of the end leaves a piece
// that can be followed by more pieces.
inline std::string Deflate(const std::string &input, int flush = Z_FINISH) {
    z_stream stream{};
    EXPECT_EQ(Z_OK, deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY));
    std::string out(deflateBound(&stream, input.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, flush);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Deflated zeros, count x pieceBytes of them, made from one deflated piece
// repeated, so that a test never holds or compresses the whole.
inline RawData Zeros(size_t pieceBytes, int count) {
    const std::string zeros(pieceBytes, '\0');
    const std::string piece = Deflate(zeros, Z_FULL_FLUSH);
    const uLong pieceCrc = Crc(zeros);
    RawData raw{"", 0, 0};
    uLong crc = 0;
    for (int i = 0; i < count; ++i) {
        raw.bytes += piece;
        crc = i == 0 ? pieceCrc : crc32_combine(crc, pieceCrc, static_cast<z_off_t>(pieceBytes));
    }
    raw.bytes += Deflate(""); // the closing block
    raw.declaredSize = static_cast<uint64_t>(pieceBytes) * count;
    raw.crc = static_cast<uint32_t>(crc);
    return raw;
}

// Data that the header declares at another size than it has.
inline ZipEntry MisSizedEntry(const std::string &name, const std::string &content, uint64_t declared) {
    return {name, "", false, 0, true, RawData{Deflate(content), declared, Crc(content.substr(0, declared))}};
}

// Writes a package with minizip; a symlink entry carries the Unix link mode
// in its external attributes, as zip tools write it.
inline void MakeZip(const fs::path &path, const std::vector<ZipEntry> &entries) {
    fs::create_directories(path.parent_path());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    for (const auto &entry : entries) {
        zip_fileinfo info{};
        const bool folder = !entry.name.empty() && entry.name.back() == '/';
        const unsigned long mode = entry.symlink ? 0120777 : entry.mode != 0 ? entry.mode : folder ? 040755 : 0100644;
        info.external_fa = entry.madeOnUnix ? mode << 16 : 0;
        const uLong madeBy = entry.madeOnUnix ? (3 << 8) | 20 : 20;
        const int method = entry.raw ? entry.raw->method : Z_DEFLATED;
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                                  method, Z_DEFAULT_COMPRESSION, entry.raw ? 1 : 0, -MAX_WBITS,
                                                  DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0));
        const std::string &data = entry.raw ? entry.raw->bytes : entry.content;
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())));
        if (entry.raw) {
            ASSERT_EQ(ZIP_OK, zipCloseFileInZipRaw64(zip, entry.raw->declaredSize, entry.raw->crc));
        } else {
            ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
        }
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

// Every file and folder below root with the contents of the files; a
// file past 4 KiB (a program, a package) by its size and checksum.
inline std::map<std::string, std::string> Snapshot(const fs::path &root) {
    std::map<std::string, std::string> all;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(item.path(), root).string();
        if (item.path().filename() == kUpdateLockName) {
            continue; // runs of the updater leave it; it is not installed
        }
        if (!item.is_regular_file() || item.is_symlink()) {
            all[rel] = "<dir>";
        } else if (item.file_size() <= 4096) {
            all[rel] = ReadFile(item.path());
        } else {
            std::ifstream in(item.path(), std::ios::binary);
            std::vector<char> buffer(1 << 20);
            uLong crc = crc32(0, nullptr, 0);
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
                crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.data()), static_cast<uInt>(in.gcount()));
            }
            all[rel] = "<" + std::to_string(item.file_size()) + " bytes, crc " + std::to_string(crc) + ">";
        }
    }
    return all;
}

inline int CountOf(const std::string &text, const std::string &what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// Snapshot of folder with the mode of each file.
inline std::string View(const fs::path &folder) {
    std::string view;
    for (const auto &[name, content] : Snapshot(folder)) {
        struct stat st {};
        lstat((folder / name).c_str(), &st);
        view += name + " " + std::to_string(st.st_mode & 07777) + ": " + content + "\n";
    }
    return view;
}

} // namespace yqipctest
