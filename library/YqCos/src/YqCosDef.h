#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Marks what the upload library exports.
#define YQCOS_API __attribute__((visibility("default")))

// The part of the client an upload belongs to; the caller defines the values.
enum YqCosUploadSource : int32_t {};

// One upload. Two records are equal when source and file_flag are.
struct YqCosUploadFileInfo {
    YqCosUploadSource source = YqCosUploadSource(0);
    uint64_t file_size = 1;
    uint64_t uploaded = 1; // set in progress reports only
    std::string file_flag;
    std::string remote_url; // set when the upload succeeded
    std::string file_path;  // as the caller gave it (UTF-8)
    std::string local_path; // the path the file is opened through

    bool operator==(const YqCosUploadFileInfo &other) const {
        return source == other.source && file_flag == other.file_flag;
    }
};

// The result of one upload; a default record only says "not succeeded".
struct YqCosErrorInfo {
    bool is_succ = false;
    int32_t http_status = 0;
    std::string debug;
    std::string err_code;
    std::string err_msg;
    std::string resource_addr;
    std::string request_id;
    std::string trace_id;
};

// A successful upload whose result no callback received, kept on disk.
struct YqCosUninformFileInfo {
    int32_t source = 0;
    uint64_t file_size = 0;
    std::string file_flag;
    std::string remote_url;
    std::string file_name;
};

using YqCosProgressCallback = std::function<void(const YqCosUploadFileInfo &)>;
using YqCosResultCallback = std::function<void(const YqCosUploadFileInfo &, const YqCosErrorInfo &)>;

// The storage configuration held by YqCos.
struct YqCosConfig {
    std::string strRegion;
    std::string strBucket; // without the app id
    std::string strTmpSecretKey;
    std::string strTmpSecretId;
    std::string strSessionToken;
    int64_t nAppId = 0;
};
